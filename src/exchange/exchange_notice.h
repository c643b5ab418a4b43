#pragma once

#include "settings/settings_store.h"

#include <string>
#include <string_view>
#include <vector>

namespace vardex {

// "yyyy.mm.dd hh:nn:ss" of the present moment, as the notice mails show it.
std::string NoticeTime();

// Failure notices go out unless MAILERR is "0".
bool ErrorMailsWanted(const SettingsStore& settings);

// A text that the service or a server wrote (a comment of an answer, an error), as it
// goes into the log and the mails: on one line (SingleLine), its first 2,048 characters,
// the cut marked.
std::string ServiceText(std::string_view text);

// The error text of a failure for the log and the mails, as long as ServiceText allows
// (a failure may quote a server).
std::string FailureText(const std::exception& failure);

// Sends one mail; returns the empty text when it was sent, else the mail error text.
std::string SendNotice(const SettingsStore& settings, const std::string& recipients,
                       const std::string& subject, const std::string& body,
                       const std::vector<std::string>& attachments = {});

// Logs "На email <recipients> отправлено <what>" when error is empty, else
// "На email <recipients> НЕ отправлено <what><failureJoint><error>".
void LogMailOutcome(const std::string& recipients, const std::string& what,
                    const std::string& failureJoint, const std::string& error);

// Sends one mail to EMAIL and logs "На email <EMAIL> отправлено <what>" or
// "На email <EMAIL> НЕ отправлено <what><failureJoint><error>".
void SendReport(const SettingsStore& settings, const std::string& subject, const std::string& body,
                const std::string& what, const std::string& failureJoint);

}  // namespace vardex
