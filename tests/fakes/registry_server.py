#!/usr/bin/python3
"""A stand-in for the registry operator's SOAP service, on 127.0.0.1 only.

It answers getLastDumpDate, getLastDumpDateEx, sendRequest and getResult the way the
real service does, and holds every request against the exact bytes our client is meant
to send: request line, headers, envelope, the request document inside sendRequest and
its signature (checked with the openssl command). A request that fails a check gets
HTTP 400 with a line naming the check, and the check is printed on stderr.

The port is printed as the first line of stdout once the server listens; everything
else goes to stderr. With --record DIR each request N (from 1) leaves DIR/reqN/ with
small files (listed at the end); "ok" is written last.

The TEXT of an answer option goes into the XML as given: write entities yourself, or
put markup in on purpose."""

import argparse
import base64
import datetime
import html
import os
import re
import secrets
import shutil
import signal
import socket
import ssl
import struct
import subprocess
import sys
import tempfile
import threading
import time
from http import HTTPStatus
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

HERE = os.path.dirname(os.path.abspath(__file__))
ENDPOINT = "/services/OperatorRequest/"
TEST_ENDPOINT = "/services/OperatorRequestTest/"
MOVED_ENDPOINT = "/services/OperatorRequestMoved/"
SOAP_NS = "http://schemas.xmlsoap.org/soap/envelope/"
OPERATIONS = ("getLastDumpDate", "getLastDumpDateEx", "sendRequest", "getResult")
FAIL_MODES = ("fault500", "reset", "stall", "cut", "malformed", "empty", "endless", "blanks",
              "malformed-endless")
# Modes whose answer goes on until the client hangs up, with no Content-Length.
ENDLESS_FILLERS = {"endless": b"A", "blanks": b" ", "malformed-endless": b" "}
EXPECTED_HEADERS = (
    ("Accept", "*/*"),
    ("Content-Type", "text/XML"),
    ("User-Agent", "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.0; .NET CLR 1.1.4322)"),
    ("Content-Length", None),
)
ARCHIVE_CHUNK_LINES = 1024
RESET_DELAY = 0.5  # lets the client read what was sent before the reset throws it away
MALFORMED_TAIL = b'<brokenElement attr="x">garbage &&& <<'

ENVELOPE_HEAD = (
    '<?xml version="1.0" encoding="utf-8" ?>\r\n'
    '<soap:Envelope xmlns:soap="http://schemas.xmlsoap.org/soap/envelope/"'
    ' xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance"'
    ' xmlns:xsd="http://www.w3.org/2001/XMLSchema">\r\n'
    "\t<soap:Body>\r\n")
ENVELOPE_TAIL = "\r\n\t</soap:Body>\r\n</soap:Envelope>"
BASE64 = r"[A-Za-z0-9+/]*={0,2}"


class CheckFailed(Exception):
    pass


# ---------------------------------------------------------------------------------------
# Matching received text against a template: a list of literal strings and
# (name, regex) fields, matched in order; a mismatch names the first differing place.

def match_template(text, template, what):
    values = {}
    pos = 0
    for part in template:
        if isinstance(part, str):
            if not text.startswith(part, pos):
                same = 0
                while pos + same < len(text) and same < len(part) \
                        and text[pos + same] == part[same]:
                    same += 1
                raise CheckFailed("%s differs at offset %d: expected %r, got %r" % (
                    what, pos + same, part[same:same + 40], text[pos + same:pos + same + 40]))
            pos += len(part)
        else:
            name, pattern = part
            found = re.compile(pattern).match(text, pos)
            if not found:
                raise CheckFailed("%s: no %s at offset %d: %r" % (
                    what, name, pos, text[pos:pos + 40]))
            values[name] = found.group(0)
            pos = found.end()
    if pos != len(text):
        raise CheckFailed("%s has %d extra bytes at the end: %r" % (
            what, len(text) - pos, text[pos:pos + 40]))
    return values


def envelope_template(operation, ns):
    head = ENVELOPE_HEAD
    if operation in ("getLastDumpDate", "getLastDumpDateEx"):
        return [head + '\t\t<%s xmlns="%s"/>' % (operation, ns) + ENVELOPE_TAIL]
    if operation == "sendRequest":
        return [head + '\t\t<sendRequest xmlns="%s">\r\n\t\t\t<requestFile>' % ns,
                ("requestFile", BASE64),
                "</requestFile>\r\n\t\t\t<signatureFile>",
                ("signatureFile", BASE64),
                "</signatureFile>\r\n\t\t\t<dumpFormatVersion>",
                ("dumpFormatVersion", r"[^<]*"),
                "</dumpFormatVersion>\r\n\t\t</sendRequest>" + ENVELOPE_TAIL]
    return [head + ' \t<getResult xmlns="%s">\r\n\t\t\t<code>' % ns,
            ("code", r"[^<]*"),
            "</code>\r\n\t\t</getResult>" + ENVELOPE_TAIL]


def request_document_template(with_email):
    value = r"[^<>\r\n]*"
    template = ['<?xml version="1.0" encoding="windows-1251"?>\r\n <request>\r\n'
                " <requestTime>", ("request_time", r"[^<]*"),
                "</requestTime>\r\n<operatorName>", ("operator_name", value),
                "</operatorName>\r\n<inn>", ("inn", value),
                "</inn>\r\n<ogrn>", ("ogrn", value), "</ogrn>\r\n"]
    if with_email:
        template += ["<email>", ("email", r"[^<>\r\n]+"), "</email>\r\n"]
    return template + ["</request>"]


def decode_base64(text, name):
    try:
        data = base64.b64decode(text, validate=True)
    except ValueError as error:
        raise CheckFailed("%s is not Base64: %s" % (name, error))
    if base64.b64encode(data).decode() != text:
        raise CheckFailed("%s is not canonical Base64 (padding)" % name)
    if not data:
        raise CheckFailed("%s is empty" % name)
    return data


def unescape_value(text, name):
    bad = re.search(r"&(?!amp;|lt;|gt;)", text)
    if bad:
        raise CheckFailed("%s has a bare & or an unknown entity: %r" % (name, text))
    return text.replace("&lt;", "<").replace("&gt;", ">").replace("&amp;", "&")


def check_request_document(data):
    if not data.isascii():
        try:
            data.decode("utf-8")
            raise CheckFailed("request document is UTF-8, not Windows-1251")
        except UnicodeDecodeError:
            pass  # Cyrillic in Windows-1251 is never valid UTF-8
    try:
        text = data.decode("cp1251")
    except UnicodeDecodeError as error:
        raise CheckFailed("request document is not Windows-1251: %s" % error)
    template = request_document_template("\r\n<email>" in text)
    values = match_template(text, template, "request document")
    try:
        datetime.datetime.strptime(values["request_time"], "%Y-%m-%dT%H:%M:%S")
    except ValueError:
        raise CheckFailed("requestTime is not yyyy-mm-ddThh:nn:ss: %r" % values["request_time"])
    if len(values["request_time"]) != 19:
        raise CheckFailed("requestTime is not zero-padded: %r" % values["request_time"])
    fields = {name: unescape_value(values.get(name, ""), name)
              for name in ("operator_name", "inn", "ogrn", "email")}
    fields["request_time"] = values["request_time"]
    fields["request_document"] = text
    return fields


def verify_signature(args, request_path, signature_path):
    environment = dict(os.environ, OPENSSL_CONF=args.openssl_conf, VARDEX_TEST_CA_DIR=".")
    command = ["openssl", "cms", "-verify", "-binary", "-inform", "DER", "-content",
               request_path, "-in", signature_path, "-noverify", "-out", os.devnull]
    done = subprocess.run(command, env=environment, stdout=subprocess.PIPE,
                          stderr=subprocess.STDOUT)
    return done.returncode == 0, done.stdout.decode("utf-8", "replace")


# ---------------------------------------------------------------------------------------
# Answers. An answer is a list of parts (bytes, or a path whose file goes out as Base64)
# with its total length known ahead, and a cut point for the failures that send only
# part of it.

def base64_length(size, line, eol):
    chars = 4 * ((size + 2) // 3)
    if line <= 0 or chars == 0:
        return chars
    return chars + ((chars + line - 1) // line) * len(eol)


def base64_chunks(path, line, eol):
    """The file as Base64 text broken into lines (a break after the last one too), a
    block at a time: a block of 3*line*K bytes gives exactly 4*K full lines."""
    line_bytes = 3 * line if line > 0 else 3 * 19
    block = line_bytes * ARCHIVE_CHUNK_LINES
    with open(path, "rb") as f:
        while True:
            data = f.read(block)
            if not data:
                return
            text = base64.b64encode(data)
            if line <= 0:
                yield text
                continue
            lines = [text[i:i + line] for i in range(0, len(text), line)]
            yield eol.join(lines) + eol


class Answer:
    def __init__(self, status, parts, cut=None, content_type="text/xml; charset=utf-8"):
        self.status = status
        self.parts = parts
        self.content_type = content_type
        self.extra_headers = []
        self.length = sum(len(p) if isinstance(p, bytes) else p.length for p in parts)
        self.cut = self.length // 2 if cut is None else cut

    def chunks(self):
        for part in self.parts:
            if isinstance(part, bytes):
                yield part
            else:
                yield from part.chunks()


class ArchivePart:
    """The archive's Base64 text, encoded once at start into a file beside a temporary
    copy (see encode_archive) and sent from there in large blocks, so that the fake keeps
    up with a client reading hundreds of megabytes."""

    def __init__(self, encoded_path):
        self.path = encoded_path
        self.length = os.path.getsize(encoded_path)

    def chunks(self):
        with open(self.path, "rb") as f:
            while True:
                block = f.read(1 << 20)
                if not block:
                    return
                yield block


def encode_archive(args, folder):
    """Writes the Base64 text of the archive, laid out as the options say, into folder."""
    path = os.path.join(folder, "registry.b64")
    eol = b"\r\n" if args.crlf else b"\n"
    with open(path, "wb") as out:
        for chunk in base64_chunks(args.archive, args.b64_line, eol):
            out.write(chunk)
    if os.path.getsize(path) != base64_length(os.path.getsize(args.archive), args.b64_line, eol):
        sys.exit("the archive's Base64 text came out with the wrong length")
    return path


EXTRA = ('<extraInfo kind="unknown" xmlns:x="urn:example:extra"><x:nested a="1" b=\'2\'>'
         "<result>false</result><resultCode>-5</resultCode><x:deeper/></x:nested>"
         "<!-- <result>false</result> --><![CDATA[<result>false</result> & <code>]]>"
         "</extraInfo>")


def children_xml(children, extra):
    """The children as bytes, and the offset just after the first one."""
    text = EXTRA.encode() if extra else b""
    first_end = None
    for index, (name, value) in enumerate(children):
        if extra and index > 0:
            text += b'<unknownElement%d attr="v">text</unknownElement%d>' % (index, index)
        text += ("<%s>%s</%s>" % (name, value, name)).encode()
        first_end = first_end or len(text)
    return text, first_end


def envelope_parts(args, operation):
    e, n = args.prefix, args.ns_prefix
    ns_attr = ' xmlns:%s="%s"' % (n, args.ns) if n else ""
    opener = "<%s:%sResponse>" % (n, operation) if n else \
        '<%sResponse xmlns="%s">' % (operation, args.ns)
    closer = "</%s:%sResponse>" % (n, operation) if n else "</%sResponse>" % operation
    head = ('<?xml version="1.0" encoding="UTF-8"?>\n<%s:Envelope xmlns:%s="%s"%s><%s:Body>'
            % (e, e, SOAP_NS, ns_attr, e)) + opener
    tail = closer + "</%s:Body></%s:Envelope>\n" % (e, e)
    return head.encode(), tail.encode()


def soap_answer(args, operation, children):
    """The answer; the failures that send part of it stop after its first child."""
    head, tail = envelope_parts(args, operation)
    inner, first_end = children_xml(children, args.extra_elements)
    return Answer(200, [head + inner + tail], cut=len(head) + first_end)


def archive_answer(args, children_before, children_after):
    """The answer holding the archive; the failures that send part of it stop halfway
    through the archive."""
    head, tail = envelope_parts(args, "getResult")
    before, _ = children_xml(children_before, args.extra_elements)
    after, _ = children_xml(children_after, False)
    if args.extra_elements:
        after = b'<unknownAfterArchive a="1">x</unknownAfterArchive>' + after
    archive = ArchivePart(args.archive_b64)
    opening = head + before + b"<registerZipArchive>"
    return Answer(200, [opening, archive, b"</registerZipArchive>" + after + tail],
                  cut=len(opening) + archive.length // 2)


def fault_answer(args, text):
    e = args.prefix
    body = ('<?xml version="1.0" encoding="UTF-8"?>\n<%s:Envelope xmlns:%s="%s"><%s:Body>'
            "<%s:Fault><faultcode>%s:Server</faultcode><faultstring>%s</faultstring>"
            "</%s:Fault></%s:Body></%s:Envelope>\n" % (e, e, SOAP_NS, e, e, e, text, e, e, e))
    return Answer(500, [body.encode()])


def text_answer(status, text):
    return Answer(status, [(text + "\n").encode()], content_type="text/plain; charset=utf-8")


# ---------------------------------------------------------------------------------------

class Recorder:
    """Writes DIR/reqN/: one small file per piece, "ok" last."""

    def __init__(self, root):
        self.root = root

    def write(self, number, pieces):
        if not self.root:
            return
        folder = os.path.join(self.root, "req%d" % number)
        os.makedirs(folder, exist_ok=True)
        for name, value in pieces.items():
            if name != "ok":
                write_file(folder, name, value)
        write_file(folder, "ok", pieces["ok"])


def write_file(folder, name, value):
    data = value.encode("utf-8") if isinstance(value, str) else value
    temporary = os.path.join(folder, "." + name + ".tmp")
    with open(temporary, "wb") as f:
        f.write(data)
    os.rename(temporary, os.path.join(folder, name))


class FailRule:
    def __init__(self, text):
        parts = text.split(":")
        if len(parts) not in (2, 3) or parts[1] not in FAIL_MODES \
                or parts[0] not in OPERATIONS + ("*",):
            raise argparse.ArgumentTypeError(
                "expected OP:MODE[:COUNT], OP one of %s or *, MODE one of %s"
                % (", ".join(OPERATIONS), ", ".join(FAIL_MODES)))
        self.operation, self.mode = parts[0], parts[1]
        self.left = int(parts[2]) if len(parts) == 3 else None

    def take(self, operation):
        if self.operation not in ("*", operation) or self.left == 0:
            return False
        if self.left is not None:
            self.left -= 1
        return True


class State:
    def __init__(self, args):
        self.args = args
        self.lock = threading.Lock()
        self.count = 0
        self.cookie_sent = False
        self.not_ready_left = args.not_ready
        self.operator = (args.operator_name, args.inn)
        self.recorder = Recorder(args.record)

    def next_number(self):
        with self.lock:
            self.count += 1
            return self.count

    def injected_failure(self, operation):
        with self.lock:
            for rule in self.args.fail:
                if rule.take(operation):
                    return rule.mode
        return ""

    def take_not_ready(self):
        with self.lock:
            if self.not_ready_left > 0:
                self.not_ready_left -= 1
                return True
            return False

    def cookie_header(self):
        """The Set-Cookie line for this answer, when it is the first."""
        with self.lock:
            if not self.args.cookie or self.cookie_sent:
                return None
            self.cookie_sent = True
        return "%s; Path=/" % self.args.cookie


# ---------------------------------------------------------------------------------------

class RecordingReader:
    """Passes readline through and keeps the lines, to see the raw header block."""

    def __init__(self, stream):
        self.stream = stream
        self.lines = []

    def readline(self, *size):
        line = self.stream.readline(*size)
        self.lines.append(line)
        return line


class Handler(BaseHTTPRequestHandler):
    timeout = 120

    def handle(self):
        if isinstance(self.connection, ssl.SSLSocket):
            try:
                self.connection.do_handshake()
            except (ssl.SSLError, OSError) as error:
                log("TLS handshake failed: %s" % error)
                return
        super().handle()

    def parse_request(self):
        reader = RecordingReader(self.rfile)
        self.rfile, original = reader, self.rfile
        try:
            return super().parse_request()
        finally:
            self.rfile = original
            self.raw_headers = b"".join(reader.lines)

    def do_POST(self):
        self.serve()

    do_GET = do_PUT = do_POST

    # -- one request ----------------------------------------------------------------

    def serve(self):
        state = self.server.state
        number = state.next_number()
        pieces = {"operation": "", "error": "", "ok": "0", "injected": "",
                  "request_line": self.raw_requestline, "headers": self.raw_headers,
                  "path": self.path, "cookie": self.headers.get("Cookie", "")}
        body = self.read_body()
        pieces["body"] = body
        try:
            answer = self.checked_answer(state, body, pieces)
            pieces["ok"] = "1"
        except CheckFailed as error:
            pieces["error"] = str(error)
            log("req%d FAILED CHECK: %s" % (number, error))
            answer = text_answer(400, "failed check: %s" % error)
        mode = pieces["injected"]
        pieces["status"] = str(500 if mode == "fault500" else answer.status)
        state.recorder.write(number, pieces)
        log("req%d %s %s -> %s%s" % (number, pieces["operation"] or "?", self.path,
                                     pieces["status"], " (%s)" % mode if mode else ""))
        self.send(answer, mode)

    def read_body(self):
        length = self.headers.get("Content-Length", "")
        if not length.isdigit():
            return b""
        return self.rfile.read(int(length))

    def checked_answer(self, state, body, pieces):
        args = state.args
        operation = detect_operation(body)
        pieces["operation"] = operation
        self.check_request_line(args)
        self.check_headers(state, body)
        if not operation:
            raise CheckFailed("body names no known operation: %r" % body[:300])
        try:
            text = body.decode("ascii")
        except UnicodeDecodeError:
            raise CheckFailed("body is not ASCII")
        values = match_template(text, envelope_template(operation, args.ns), "envelope")
        if args.redirect and self.path != MOVED_ENDPOINT:
            return redirect_answer(args, self.server.server_port)
        if operation == "sendRequest":
            return self.send_request_answer(state, values, pieces)
        if operation == "getResult":
            pieces["code"] = values["code"]
            pieces["injected"] = state.injected_failure(operation)
            return get_result_answer(state, values["code"])
        pieces["injected"] = state.injected_failure(operation)
        return dump_date_answer(args, operation)

    def check_request_line(self, args):
        paths = [ENDPOINT, TEST_ENDPOINT] + ([MOVED_ENDPOINT] if args.redirect else [])
        expected = "POST %s HTTP/1.0\r\n" % (self.path if self.path in paths else ENDPOINT)
        got = self.raw_requestline.decode("latin-1")
        if got != expected:
            raise CheckFailed("request line: expected %r, got %r" % (expected, got))

    def check_headers(self, state, body):
        lines = self.raw_headers.split(b"\r\n")
        if not self.raw_headers.endswith(b"\r\n\r\n") or b"\n" in b"".join(lines):
            raise CheckFailed("header lines must end with CR LF: %r" % self.raw_headers)
        got = [line.decode("latin-1") for line in lines[:-2]]
        cookies = [line for line in got if header_name(line) == "cookie"]
        self.check_cookie(state, cookies)
        # Every HTTP client names the host it connects to.
        allowed = [name.lower() for name in state.args.allow_header] + ["cookie", "host"]
        got = [line for line in got if header_name(line) not in allowed]
        expected = ["%s: %s" % (name, value if value is not None else len(body))
                    for name, value in EXPECTED_HEADERS]
        if got != expected:
            raise CheckFailed("headers: expected %r, got %r" % (expected, got))

    def check_cookie(self, state, cookies):
        args = state.args
        with state.lock:
            sent = state.cookie_sent
        wanted = ["Cookie: %s" % args.cookie] if args.cookie and sent else []
        if cookies != wanted:
            raise CheckFailed("cookie: expected %r, got %r" % (wanted, cookies))

    def send_request_answer(self, state, values, pieces):
        args = state.args
        request = decode_base64(values["requestFile"], "requestFile")
        signature = decode_base64(values["signatureFile"], "signatureFile")
        pieces["dump_format_version"] = values["dumpFormatVersion"]
        pieces["request_file"] = request
        pieces["signature_file"] = signature
        with tempfile.TemporaryDirectory(prefix="registry-fake-") as folder:
            write_file(folder, "request", request)
            write_file(folder, "request.p7s", signature)
            verified, output = verify_signature(args, os.path.join(folder, "request"),
                                                os.path.join(folder, "request.p7s"))
        pieces["signature_verified"] = "1" if verified else "0"
        pieces["openssl_output"] = output
        fields = check_request_document(request)
        pieces.update(fields)
        if values["dumpFormatVersion"] != args.request_format:
            raise CheckFailed("dumpFormatVersion: expected %r, got %r" % (
                args.request_format, values["dumpFormatVersion"]))
        if not verified:
            raise CheckFailed("signature does not verify: %s" % output.strip())
        with state.lock:
            state.operator = (html.escape(fields["operator_name"], quote=False),
                              html.escape(fields["inn"], quote=False))
        pieces["injected"] = state.injected_failure("sendRequest")
        children = [("result", args.send_result), ("resultComment", args.send_comment)]
        if args.send_result.lower() == "true":
            children.append(("code", args.code))
        return soap_answer(args, "sendRequest", children)

    # -- sending --------------------------------------------------------------------

    def send(self, answer, mode):
        args = self.server.state.args
        if mode == "fault500":
            answer = fault_answer(args, "Внутренняя ошибка сервиса")
        elif mode == "empty":
            answer = Answer(200, [b""])
        if mode in ENDLESS_FILLERS:
            self.send_endless(answer, mode)
            return
        if mode == "malformed":
            self.write_head(answer, answer.cut + len(MALFORMED_TAIL))
            self.write_body(answer, answer.cut)
            self.wfile.write(MALFORMED_TAIL)
            return
        self.write_head(answer, answer.length)
        if mode in ("reset", "stall", "cut"):
            self.write_body(answer, answer.cut)
            self.end_early(mode)
        else:
            self.write_body(answer, answer.length)

    def send_endless(self, answer, mode):
        """Part of the answer, then filler for as long as the client reads: an answer
        without Content-Length ends only when the connection does."""
        self.close_connection = True
        filler = ENDLESS_FILLERS[mode] * (1 << 20)
        try:
            self.write_head(answer, None)
            self.write_body(answer, answer.cut)
            if mode == "malformed-endless":
                self.wfile.write(MALFORMED_TAIL)
            while True:
                self.wfile.write(filler)
        except OSError:
            pass  # the client hung up

    def write_head(self, answer, length):
        lines = ["HTTP/1.1 %d %s" % (answer.status, HTTPStatus(answer.status).phrase),
                 "Date: %s" % self.date_time_string(),
                 "Content-Type: %s" % answer.content_type]
        if length is not None:
            lines.append("Content-Length: %d" % length)
        lines.append("Connection: close")
        lines += answer.extra_headers
        cookie = self.server.state.cookie_header()
        if cookie:
            lines.append("Set-Cookie: %s" % cookie)
        self.wfile.write(("\r\n".join(lines) + "\r\n\r\n").encode("latin-1"))

    def write_body(self, answer, limit):
        left = limit
        for chunk in answer.chunks():
            if left <= 0:
                break
            self.wfile.write(chunk[:left])
            left -= len(chunk)

    def end_early(self, mode):
        if mode == "stall":
            time.sleep(self.server.state.args.stall_seconds)
        elif mode == "reset":
            time.sleep(RESET_DELAY)
            self.connection.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER,
                                       struct.pack("ii", 1, 0))
            # The reader holds the descriptor open too; with both gone it closes, and
            # the zero linger turns the close into a reset.
            self.rfile.close()
            self.connection.close()
        self.close_connection = True

    def log_message(self, format, *args):
        log(format % args)


def header_name(line):
    return line.split(":", 1)[0].strip().lower()


def detect_operation(body):
    found = re.search(rb"<(getLastDumpDateEx|getLastDumpDate|sendRequest|getResult)[\s/>]", body)
    return found.group(1).decode() if found else ""


def redirect_answer(args, port):
    scheme = "https" if args.tls_cert else "http"
    location = args.redirect_to or "%s://127.0.0.1:%d%s" % (scheme, port, MOVED_ENDPOINT)
    answer = text_answer(args.redirect, "Moved to %s" % location)
    answer.extra_headers = ["Location: %s" % location]
    return answer


def dump_date_answer(args, operation):
    children = [("lastDumpDate", args.dump_date)]
    if operation == "getLastDumpDateEx":
        children += [("lastDumpDateUrgently", args.dump_date_urgently or args.dump_date),
                     ("webServiceVersion", "3.2"), ("dumpFormatVersion", "2.4"),
                     ("docVersion", args.doc_version)]
    return soap_answer(args, operation, children)


def get_result_answer(state, code):
    args = state.args
    if code != args.code:
        return soap_answer(args, "getResult", [
            ("result", "false"), ("resultComment", "не найден запрос по указанному идентификатору"),
            ("resultCode", "-9")])
    if state.take_not_ready():
        return soap_answer(args, "getResult", [
            ("result", "false"), ("resultComment", args.not_ready_comment),
            ("resultCode", args.not_ready_code)])
    with state.lock:
        name, inn = state.operator
    return archive_answer(args, [("result", args.result_text), ("resultComment", "")],
                          [("resultCode", "1"), ("dumpFormatVersion", "2.4"),
                           ("operatorName", name), ("inn", inn)])


# ---------------------------------------------------------------------------------------

def log(text):
    sys.stderr.write("%s %s\n" % (time.strftime("%H:%M:%S"), text))
    sys.stderr.flush()


def parse_args(argv=None):
    parser = argparse.ArgumentParser(
        description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter,
        epilog="Files of DIR/reqN/: operation, ok (1/0, written last), error (the failed\n"
               "check), status (HTTP status sent), injected (--fail mode used), path,\n"
               "request_line, headers, cookie, body; for sendRequest also request_file,\n"
               "signature_file, request_document (UTF-8), operator_name, inn, ogrn, email,\n"
               "request_time, dump_format_version, signature_verified (1/0),\n"
               "openssl_output; for getResult code.\n\n"
               "A --fail mode that sends part of an answer stops after its first child\n"
               "element, or halfway through registerZipArchive.")
    net = parser.add_argument_group("listening")
    net.add_argument("--port", type=int, default=0, help="0 (default): any free port")
    net.add_argument("--tls-cert", metavar="PEM", help="serve HTTPS with this certificate")
    net.add_argument("--tls-key", metavar="PEM", help="the certificate's private key")
    net.add_argument("--record", metavar="DIR", help="write each request to DIR/reqN/")
    net.add_argument("--service-host", metavar="HOST", default="vigruzki.rkn.gov.ru",
                     help="host part of the service namespace (%(default)s)")
    net.add_argument("--cookie", metavar="NAME=VALUE",
                     help="set by the first answer; every later request must send it back")
    net.add_argument("--allow-header", action="append", default=[], metavar="NAME",
                     help="let this header through besides the expected ones, anywhere "
                          "(repeatable; Host always passes); behind a proxy: Connection, Via")
    net.add_argument("--redirect", type=int, choices=(301, 302, 307, 308),
                     help="answer every POST to the endpoint with this redirect to "
                          + MOVED_ENDPOINT + ", which is served like the endpoint")
    net.add_argument("--redirect-to", metavar="URL",
                     help="with --redirect: send the client to this address instead, "
                          "another server's for instance")
    net.add_argument("--openssl-conf", metavar="FILE",
                     default=os.path.join(HERE, "..", "crypto", "data", "gost_openssl.cnf"),
                     help="OPENSSL_CONF for checking signatures (default: the tests' one)")
    net.add_argument("--request-format", metavar="TEXT", default="2.1",
                     help="dumpFormatVersion expected in sendRequest (%(default)s)")

    answers = parser.add_argument_group("answers")
    answers.add_argument("--dump-date", metavar="TEXT",
                         help="lastDumpDate (default: now, in ms since 1970)")
    answers.add_argument("--dump-date-urgently", metavar="TEXT",
                         help="lastDumpDateUrgently (default: --dump-date)")
    answers.add_argument("--doc-version", metavar="TEXT", default="4.12",
                         help="docVersion (%(default)s)")
    answers.add_argument("--code", metavar="TEXT", default=secrets.token_hex(16),
                         help="the request code sendRequest hands out (default: random)")
    answers.add_argument("--send-result", metavar="TEXT", default="true",
                         help="sendRequest's result; the code goes with it when it is true")
    answers.add_argument("--send-comment", metavar="TEXT", default="",
                         help="sendRequest's resultComment (empty)")
    answers.add_argument("--operator-name", metavar="TEXT", default="Тестовый оператор",
                         help="getResult's operatorName until a sendRequest names one")
    answers.add_argument("--inn", metavar="TEXT", default="7712345678",
                         help="getResult's inn until a sendRequest names one")
    answers.add_argument("--not-ready", type=int, default=0, metavar="N",
                         help="the first N getResult answers to the right code say: not "
                              "ready yet (answers spoilt by --fail count too)")
    answers.add_argument("--not-ready-comment", metavar="TEXT", default="Запрос обрабатывается",
                         help="resultComment of those answers (%(default)s)")
    answers.add_argument("--not-ready-code", metavar="N", default="0",
                         help="resultCode of those answers (%(default)s: still being "
                              "prepared; -10: try later; other negative codes are final)")
    answers.add_argument("--result-text", metavar="TEXT", default="true",
                         help="getResult's result when the archive is ready")
    answers.add_argument("--archive", metavar="ZIP", help="the archive getResult hands out")
    answers.add_argument("--generate-entries", type=int, metavar="N",
                         help="hand out a freshly made archive with N entries (default "
                              "when --archive is not given: 5)")
    answers.add_argument("--b64-line", type=int, default=76, metavar="N",
                         help="Base64 characters a line in registerZipArchive; 0: one line")
    answers.add_argument("--crlf", action="store_true", help="CR LF line breaks in the Base64")
    answers.add_argument("--prefix", metavar="P", default="SOAP-ENV",
                         help="prefix of the envelope namespace (%(default)s)")
    answers.add_argument("--ns-prefix", metavar="P", default="ns1",
                         help="prefix of the service namespace (%(default)s); empty: a "
                              "default namespace on the response element")
    answers.add_argument("--extra-elements", action="store_true",
                         help="add unknown elements before and between the known ones")
    answers.add_argument("--fail", type=FailRule, action="append", default=[],
                         metavar="OP:MODE[:COUNT]",
                         help="fail the first COUNT (default: every) answers to OP (or *). "
                              "MODE: fault500 (HTTP 500 with a SOAP fault), reset (part of "
                              "the answer, then TCP RST), stall (part, then silence for "
                              "--stall-seconds), cut (Content-Length of the whole, part "
                              "sent, normal close), malformed (XML broken in the middle), "
                              "empty (200 with an empty body), endless (part, then Base64 "
                              "text until the client hangs up), blanks (part, then blanks "
                              "until the client hangs up), malformed-endless (malformed, "
                              "then blanks until the client hangs up). Repeatable; the first rule "
                              "with answers left wins. Requests failing a check and "
                              "redirects are never spoilt")
    answers.add_argument("--stall-seconds", type=float, default=3600, metavar="S",
                         help="how long a stalled answer stays silent (%(default)s)")
    args = parser.parse_args(argv)
    if bool(args.tls_cert) != bool(args.tls_key):
        parser.error("--tls-cert and --tls-key go together")
    if args.b64_line < 0:
        parser.error("--b64-line must be 0 or more")
    args.ns = "http://%s/OperatorRequest/" % args.service_host
    if args.dump_date is None:
        args.dump_date = "%d" % (time.time() * 1000)
    return args


def prepare_archive(args):
    """Makes the archive to serve when none is given and encodes it; returns the folder
    to remove."""
    folder = tempfile.mkdtemp(prefix="registry-archive-")
    if args.archive and args.generate_entries is None:
        if not os.path.isfile(args.archive):
            sys.exit("no archive at %s" % args.archive)
    else:
        sys.path.insert(0, HERE)
        from make_registry_archive import make_archive
        args.archive = os.path.join(folder, "registry.zip")
        made = make_archive(args.archive, entries=args.generate_entries or 5)
        log("made %s: %s" % (args.archive, made))
    args.archive_b64 = encode_archive(args, folder)
    return folder


def make_server(args):
    server = ThreadingHTTPServer(("127.0.0.1", args.port), Handler)
    server.daemon_threads = True
    server.state = State(args)
    if args.tls_cert:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(args.tls_cert, args.tls_key)
        server.socket = context.wrap_socket(server.socket, server_side=True,
                                            do_handshake_on_connect=False)
    return server


def main():
    args = parse_args()
    if args.record:
        os.makedirs(args.record, exist_ok=True)
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(0))
    temporary = prepare_archive(args)
    try:
        server = make_server(args)
        print(server.server_port, flush=True)
        log("listening on 127.0.0.1:%d%s, code %s, archive %s" % (
            server.server_port, " (TLS)" if args.tls_cert else "", args.code, args.archive))
        server.serve_forever()
    except KeyboardInterrupt:
        pass
    finally:
        if temporary:
            shutil.rmtree(temporary, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
