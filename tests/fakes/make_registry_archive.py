#!/usr/bin/python3
"""Writes a registry archive like the ones the registry operator's service hands out: a
ZIP holding dump.xml (Windows-1251) and its signature dump.xml.sig. The entries are made
up but shaped like real ones; the same seed gives the same dump. dump.xml.sig is a real
detached CMS signature (GOST R 34.10-2012) by a stand-in for the registry operator
(data/registry_signer.crt: its OGRN and INN, a test key), made with openssl and the GOST
engine; --signature makes the archive unsigned, signed with noise, tampered (signed over
a dump that differs by one byte) or signed by another certificate.

The dump is streamed into the ZIP a batch of entries at a time, so even a dump of
several hundred megabytes takes little memory.

Usable as a module: make_archive(path, entries=...) returns the same numbers the
command prints."""

import argparse
import hashlib
import os
import random
import subprocess
import sys
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
SIGNER_CERT = os.path.join(HERE, "data", "registry_signer.crt")
SIGNER_KEY = os.path.join(HERE, "data", "registry_signer.key")
GOST_CONFIG = os.path.join(HERE, "..", "crypto", "data", "gost_openssl.cnf")
SIGNATURES = ("signed", "none", "noise", "tampered")

DEFAULT_UPDATE_TIME = "2026-12-12T10:00:00+03:00"
DEFAULT_URGENT_TIME = "2026-12-12T09:30:00+03:00"
ENCODING = "windows-1251"
BATCH_BYTES = 1 << 20
ZIP64_THRESHOLD = 0xFFFF0000  # a dump this big (or more) needs ZIP64 sizes

ORGS = ("Генпрокуратура", "Генеральная прокуратура РФ", "Роскомнадзор", "ФНС", "МВД",
        "Роспотребнадзор", "Мосгорсуд", "суд")
NUMBERS = ("27-31-2015/Ид2971-15", "2-6-27/2017-04-28-12-АИ", "7/1/2017-1234",
           "№ 2а-1234/2017", "ФС-77-01-2017/ИД-3")
WORDS = ("example", "casino", "pharma", "bet", "news", "shop", "video", "forum", "mirror",
         "proxy", "загрузки", "магазин", "новости", "пример")
ZONES = ("ru", "com", "net", "org", "info", "рф", "su", "xyz")
BLOCK_TYPES = ("default", "default", "default", "domain", "domain-mask", "ip")
ENTRY_TYPES = ("1", "1", "1", "1", "2", "3", "4", "5", "6")


def header(update_time, urgent_time):
    return ('<?xml version="1.0" encoding="windows-1251"?>\n'
            '<reg:register updateTime="%s" updateTimeUrgently="%s" formatVersion="2.4"'
            ' xmlns:reg="http://rsoc.ru" xmlns:tns="http://rsoc.ru">\n'
            % (update_time, urgent_time))


FOOTER = "</reg:register>\n"


class EntryMaker:
    """Makes the text of one <content> element after another, from a seeded generator."""

    def __init__(self, seed):
        self.rng = random.Random(seed)
        self.next_id = 10000

    def domain(self):
        rng = self.rng
        name = "%s-%d" % (rng.choice(WORDS), rng.randrange(100000))
        if rng.random() < 0.3:
            name = "%s.%s" % (rng.choice(("www", "m", "mirror1", "cdn")), name)
        return "%s.%s" % (name, rng.choice(ZONES))

    def ipv4(self):
        rng = self.rng
        return "%d.%d.%d.%d" % (rng.randrange(1, 224), rng.randrange(256), rng.randrange(256),
                                rng.randrange(1, 255))

    def ipv6(self):
        groups = [0x2a02, 0x06b8] + [self.rng.randrange(0x10000) for _ in range(6)]
        return ":".join("%04x" % g for g in groups)

    def url(self, domain):
        rng = self.rng
        scheme = "https" if rng.random() < 0.4 else "http"
        path = "/".join(rng.choice(WORDS) for _ in range(rng.randrange(1, 4)))
        query = "?id=%d&p=%d" % (rng.randrange(10**6), rng.randrange(10)) \
            if rng.random() < 0.3 else ""
        return "%s://%s/%s%s" % (scheme, domain, path, query)

    def decision(self):
        rng = self.rng
        return '<decision date="20%02d-%02d-%02d" number="%s" org="%s"/>' % (
            rng.randrange(12, 26), rng.randrange(1, 13), rng.randrange(1, 29),
            rng.choice(NUMBERS), rng.choice(ORGS))

    def stamp(self):
        """The ts attribute that newer entries and their values carry, or nothing."""
        rng = self.rng
        if rng.random() < 0.6:
            return ""
        return ' ts="20%02d-%02d-%02dT%02d:%02d:%02d+03:00"' % (
            rng.randrange(18, 27), rng.randrange(1, 13), rng.randrange(1, 29),
            rng.randrange(24), rng.randrange(60), rng.randrange(60))

    def targets(self, block_type):
        rng = self.rng
        lines = []
        domain = self.domain()
        if block_type == "default":
            for _ in range(rng.randrange(1, 4)):
                lines.append("<url%s><![CDATA[%s]]></url>" % (self.stamp(), self.url(domain)))
        if block_type in ("default", "domain"):
            lines.append("<domain%s><![CDATA[%s]]></domain>" % (self.stamp(), domain))
        if block_type == "domain-mask":
            lines.append("<domain%s><![CDATA[*.%s]]></domain>" % (self.stamp(), domain))
        for _ in range(rng.randrange(0 if block_type != "ip" else 1, 4)):
            lines.append("<ip%s>%s</ip>" % (self.stamp(), self.ipv4()))
        if block_type == "ip" and rng.random() < 0.5:
            lines.append("<ipSubnet%s>%s.0/%d</ipSubnet>" % (
                self.stamp(), self.ipv4().rsplit(".", 1)[0], rng.choice((22, 23, 24))))
        if rng.random() < 0.15:
            lines.append("<ipv6%s>%s</ipv6>" % (self.stamp(), self.ipv6()))
        if block_type == "ip" and rng.random() < 0.1:
            lines.append("<ipv6Subnet%s>%s/%d</ipv6Subnet>" % (
                self.stamp(), self.ipv6().rsplit(":", 4)[0] + "::", rng.choice((32, 48, 64))))
        return lines

    def entry(self):
        rng = self.rng
        self.next_id += rng.randrange(1, 5)
        block_type = rng.choice(BLOCK_TYPES)
        include = "20%02d-%02d-%02dT%02d:%02d:%02d" % (
            rng.randrange(12, 27), rng.randrange(1, 13), rng.randrange(1, 29),
            rng.randrange(24), rng.randrange(60), rng.randrange(60))
        entry_type = rng.choice(ENTRY_TYPES)
        urgency = ' urgencyType="1"' if rng.random() < 0.05 else ""
        stamp = self.stamp()
        body = [self.decision()] + self.targets(block_type)
        digest = hashlib.md5(("%d|%s" % (self.next_id, "".join(body))).encode()).hexdigest()
        return ('<content id="%d" includeTime="%s"%s entryType="%s" blockType="%s" hash="%s"%s>'
                '\n%s\n</content>\n' % (self.next_id, include, urgency, entry_type, block_type,
                                        digest.upper(), stamp, "\n".join(body)))


def zip_entry(name, compression, compresslevel):
    info = zipfile.ZipInfo(name, date_time=(2026, 12, 12, 10, 0, 0))
    info.compress_type = compression
    info.external_attr = 0o644 << 16
    if hasattr(info, "compress_level"):
        info.compress_level = compresslevel
    else:
        info._compresslevel = compresslevel
    return info


def write_dump(out, maker, entries, dump_size, head):
    """Writes the dump into the open stream `out`; returns (entries, bytes)."""
    written = 0
    count = 0
    batch = [head]
    batch_bytes = len(head)
    footer = FOOTER.encode(ENCODING)

    def more():
        if entries is not None:
            return count < entries
        return written + batch_bytes + len(footer) < dump_size

    while more():
        text = maker.entry()
        batch.append(text)
        batch_bytes += len(text)  # one byte a character in Windows-1251
        count += 1
        if batch_bytes >= BATCH_BYTES:
            data = "".join(batch).encode(ENCODING)
            out.write(data)
            written += len(data)
            batch, batch_bytes = [], 0
    data = "".join(batch).encode(ENCODING) + footer
    out.write(data)
    return count, written + len(data)


def sign_dump(archive_path, cert, key, tamper=False, faketime=None):
    """The detached DER signature of the archive's dump.xml, streamed through openssl.
    With tamper, one byte of what is signed differs from the dump; with faketime
    ("2015-06-01 12:00:00"), openssl signs at that moment (faketime's library)."""
    env = dict(os.environ, OPENSSL_CONF=GOST_CONFIG, VARDEX_TEST_CA_DIR=".")
    command = ["openssl", "cms", "-sign", "-binary", "-outform", "DER", "-nosmimecap",
               "-signer", cert, "-inkey", key]
    if faketime:
        command = ["faketime", faketime] + command
    with subprocess.Popen(command, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE, env=env) as signer:
        with zipfile.ZipFile(archive_path) as archive, archive.open("dump.xml") as dump:
            first = True
            while True:
                block = dump.read(BATCH_BYTES)
                if not block:
                    break
                if tamper and first:
                    block = bytes([block[0] ^ 1]) + block[1:]
                first = False
                signer.stdin.write(block)
        signer.stdin.close()
        signature = signer.stdout.read()
        errors = signer.stderr.read()
    if signer.returncode != 0 or not signature:
        raise RuntimeError("openssl cms -sign failed: %s" % errors.decode(errors="replace"))
    return signature


def make_archive(path, entries=None, dump_size=None, seed=1, compression="deflated",
                 compresslevel=6, update_time=DEFAULT_UPDATE_TIME,
                 update_time_urgently=DEFAULT_URGENT_TIME, signature="signed",
                 signer_cert=SIGNER_CERT, signer_key=SIGNER_KEY, faketime=None):
    """Writes the archive to `path`. Give either `entries` (how many <content> elements)
    or `dump_size` (dump.xml grows until it has at least that many bytes). Returns a
    dict with entries, dump_bytes and zip_bytes."""
    if (entries is None) == (dump_size is None):
        raise ValueError("give either entries or dump_size")
    method = zipfile.ZIP_DEFLATED if compression == "deflated" else zipfile.ZIP_STORED
    expected = dump_size if dump_size is not None else entries * 600
    maker = EntryMaker(seed)
    with zipfile.ZipFile(path, "w") as archive:
        with archive.open(zip_entry("dump.xml", method, compresslevel), "w",
                          force_zip64=expected >= ZIP64_THRESHOLD) as out:
            count, dump_bytes = write_dump(out, maker, entries, dump_size,
                                           header(update_time, update_time_urgently))
    if signature == "noise":
        noise = bytes(random.Random(seed + 1).randrange(256) for _ in range(2000))
        signed = b"\x30\x82\x07\xcc\x06\x09\x2a\x86\x48\x86\xf7\x0d\x01\x07\x02" + noise
    elif signature in ("signed", "tampered"):
        signed = sign_dump(path, signer_cert, signer_key, signature == "tampered", faketime)
    else:
        signed = None
    if signed is not None:
        with zipfile.ZipFile(path, "a") as archive:
            with archive.open(zip_entry("dump.xml.sig", method, compresslevel), "w") as out:
                out.write(signed)
    with open(path, "rb") as f:
        zip_bytes = f.seek(0, 2)
    return {"entries": count, "dump_bytes": dump_bytes, "zip_bytes": zip_bytes}


def sign_existing(path, signer_cert=SIGNER_CERT, signer_key=SIGNER_KEY):
    """Signs the dump.xml of the archive at `path` as the registry operator's stand-in,
    replacing any dump.xml.sig it holds; every other member is kept as it is."""
    signed = sign_dump(path, signer_cert, signer_key)
    temporary = path + ".signing"
    with zipfile.ZipFile(path) as source, zipfile.ZipFile(temporary, "w") as target:
        for info in source.infolist():
            if info.filename != "dump.xml.sig":
                target.writestr(info, source.read(info))
        target.writestr(zip_entry("dump.xml.sig", zipfile.ZIP_DEFLATED, 6), signed)
    os.replace(temporary, path)


def main():
    parser = argparse.ArgumentParser(
        description="Write a made-up registry archive (ZIP with dump.xml in Windows-1251 "
                    "and dump.xml.sig). Prints: entries=N dump_bytes=M zip_bytes=K")
    parser.add_argument("--out", required=True, metavar="PATH", help="the ZIP to write")
    size = parser.add_mutually_exclusive_group()
    size.add_argument("--entries", type=int, metavar="N",
                      help="number of <content> entries (default 10)")
    size.add_argument("--dump-size", type=int, metavar="BYTES",
                      help="add entries until dump.xml has at least BYTES bytes")
    size.add_argument("--sign-existing", action="store_true",
                      help="sign the dump.xml of the archive already at --out instead")
    parser.add_argument("--seed", type=int, default=1, help="same seed, same archive (1)")
    parser.add_argument("--compression", choices=("deflated", "stored"), default="deflated")
    parser.add_argument("--compresslevel", type=int, default=6, metavar="0-9",
                        help="deflate level (6)")
    parser.add_argument("--update-time", default=DEFAULT_UPDATE_TIME,
                        help="updateTime of the register (%(default)s)")
    parser.add_argument("--update-time-urgently", default=DEFAULT_URGENT_TIME,
                        help="updateTimeUrgently of the register (%(default)s)")
    parser.add_argument("--signature", choices=SIGNATURES, default="signed",
                        help="dump.xml.sig: signed (default), none, noise, tampered")
    parser.add_argument("--signer-cert", default=SIGNER_CERT, metavar="PEM",
                        help="the signer's certificate (the registry operator's stand-in)")
    parser.add_argument("--signer-key", default=SIGNER_KEY, metavar="PEM",
                        help="the signer's private key")
    parser.add_argument("--faketime", metavar="TIME",
                        help="sign at this moment, e.g. '2015-06-01 12:00:00' (needs faketime)")
    args = parser.parse_args()
    if args.sign_existing:
        sign_existing(args.out, args.signer_cert, args.signer_key)
        return 0
    if args.entries is None and args.dump_size is None:
        args.entries = 10
    result = make_archive(args.out, args.entries, args.dump_size, args.seed, args.compression,
                          args.compresslevel, args.update_time, args.update_time_urgently,
                          args.signature, args.signer_cert, args.signer_key, args.faketime)
    print("entries=%(entries)d dump_bytes=%(dump_bytes)d zip_bytes=%(zip_bytes)d" % result,
          flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
