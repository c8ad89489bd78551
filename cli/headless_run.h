// One headless run: load the section, type the given values, press START,
// report until a stop, press STOP. Window thread only.
#pragma once

#include <functional>

#include "cli/cli_options.h"
#include "platform/cstring.h"

// Exit statuses of a run.
constexpr int kExitOk = 0;
constexpr int kExitUsage = 64;
constexpr int kExitStartFailed = 2;
constexpr int kExitCaptureFailed = 3;
constexpr int kExitWorkerError = 4;
constexpr int kExitInternal = 70;

struct HeadlessOutput {
    // A report as the window shows it, with the seconds since the client
    // was captured.
    std::function<void(const CString& report, double secondsSinceCapture)> report;
    // A message box, already folded to one line.
    std::function<void(const CString& line)> box;
};

int RunHeadless(const CliOptions& options, const HeadlessOutput& output);

// "caption: text", the text's line breaks folded to " | ".
CString FoldMessageBox(const CString& caption, const CString& text);
