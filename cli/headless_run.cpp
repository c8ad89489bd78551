/*
 * Drives the unshown dialog through one run and turns its message boxes into an exit status.
 * Failures and the capture are learned only from those boxes, so a handler stays installed from
 * before the dialog is created until its window is destroyed. It sets outcome and captured, which
 * the report sink, the wait loop and the final steps read. Because it refers to locals of
 * RunHeadless, it must be cleared before each return.
 */
#include "cli/headless_run.h"

#include "cli/headless_dlg.h"
#include "platform/message_box.h"
#include "platform/message_pump.h"
#include "platform/stop_request.h"
#include "platform/system.h"

namespace {

// How a run ended, as the dialog told it through its message boxes.
enum class Outcome { Running, StartFailed, CaptureFailed, WorkerError };

// The match is on the exact caption: a caption reworded in the dialog would no longer count as a
// failure.
Outcome OutcomeOfBox(const CString& caption) {
    if (caption == L"START") return Outcome::StartFailed;
    if (caption == L"Init SRT client connection") return Outcome::CaptureFailed;
    if (caption == L"Lagwell ERROR") return Outcome::WorkerError;
    return Outcome::Running;
}

int ExitStatusOf(Outcome outcome) {
    switch (outcome) {
        case Outcome::StartFailed: return kExitStartFailed;
        case Outcome::CaptureFailed: return kExitCaptureFailed;
        case Outcome::WorkerError: return kExitWorkerError;
        case Outcome::Running: break;
    }
    return kExitOk;
}

CString NumberText(int value) {
    CString text;
    text.Format(L"%d", value);
    return text;
}

}  // namespace

CString FoldMessageBox(const CString& caption, const CString& text) {
    std::wstring folded;
    const std::wstring& raw = text.str();
    for (size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] == L'\r' || raw[i] == L'\n') {
            // A \r\n pair is one break: "a\r\nb" becomes "a | b", while "a\n\nb" gets two
            // separators.
            if (raw[i] == L'\r' && i + 1 < raw.size() && raw[i + 1] == L'\n') ++i;
            folded += L" | ";
        } else {
            folded += raw[i];
        }
    }
    return caption + CString(L": ") + CString(folded);
}

int RunHeadless(const CliOptions& options, const HeadlessOutput& output) {
    Outcome outcome = Outcome::Running;
    bool captured = false;
    DWORD captureTick = 0;

    // Boxes are answered at once: the run goes on where the window's would.
    SetMessageBoxHandler([&](const MessageBoxRecord& box) {
        output.box(FoldMessageBox(box.caption, box.text));
        const Outcome boxOutcome = OutcomeOfBox(box.caption);
        // The first failure decides the exit status; later boxes are still output but can't change
        // it.
        if (boxOutcome != Outcome::Running && outcome == Outcome::Running) outcome = boxOutcome;
        if (box.text == L"Local to Remote LOOP started !!!") {
            captured = true;
            captureTick = GetTickCount();
        }
        return IDOK;
    });
    auto secondsSinceCapture = [&] {
        // The unsigned difference survives a tick counter that wraps: from 0xFFFFFFF0 to 0x10 is
        // 32 ms, so 0.032.
        return captured ? static_cast<std::int32_t>(GetTickCount() - captureTick) / 1000.0 : 0.0;
    };

    CHeadlessDlg dlg(options.section.empty() ? CString(L"#1") : FromUtf8(options.section),
                     [&](const CString& report) { output.report(report, secondsSinceCapture()); });
    if (!dlg.Create() || dlg.m_nModalResult != -1) {
        SetMessageBoxHandler({});
        return kExitInternal;
    }

    if (options.local) {
        dlg.Type(IDC_LOCAL_IP, FromUtf8(options.local->address));
        dlg.Type(IDC_LOCAL_PORT, NumberText(options.local->port));
    }
    if (options.remote) {
        dlg.Type(IDC_REMOTE_IP, FromUtf8(options.remote->address));
        dlg.Type(IDC_REMOTE_PORT, NumberText(options.remote->port));
    }
    if (options.delayMS) dlg.Type(IDC_DELAY, NumberText(*options.delayMS));
    if (options.drop1000) dlg.Type(IDC_DROP, NumberText(*options.drop1000));

    const DWORD startTick = GetTickCount();
    // Rounds to the nearest millisecond: 0.0006 s gives 1, 0.0004 s gives 0. -1 means no time
    // limit.
    const auto durationMs =
        options.durationSeconds ? static_cast<std::int64_t>(*options.durationSeconds * 1000.0 + 0.5) : -1;
    auto done = [&] {
        if (outcome != Outcome::Running || StopRequested()) return true;
        return durationMs >= 0 && static_cast<std::int32_t>(GetTickCount() - startTick) >= durationMs;
    };

    // The press is a sent message, so a failure box raised during it is seen by the loop's first
    // test.
    dlg.Press(IDC_START);
    while (!done()) PumpMessagesUntil(done, 200);

    // A stop from outside ends the run as the STOP button does; after an
    // error the dialog has already stopped everything itself.
    if (outcome == Outcome::Running) dlg.Press(IDC_STOP);
    // One last report, made by hand after the stop, as the pumping has ended.
    if (captured) dlg.OnTimer(IDT_STATS);

    dlg.DestroyWindow();
    SetMessageBoxHandler({});
    return ExitStatusOf(outcome);
}
