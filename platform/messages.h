// User-facing messages and the program-wide quit request. A message box is
// always written to standard error as "title: text"; with a display it is
// also shown as a (blocking) dialog. Tests install a hook instead.
//
// Problems with the production's data files are named on standard error, one
// line each ("velm: <file>: <reason>"), and counted, so that a headless run
// can end with a failing status after finishing its output.
#pragma once

#include <functional>
#include <string>

namespace platform {

// Shows a message box with an OK button and no owner window. Titles the
// program uses: "error", "warning" and "Velm error".
void showMessageBox(const std::string& title, const std::string& text);

// A message box about a data file: the dialog shows `text` under `title`
// exactly, and standard error gets the one line "velm: <file>: <reason>"
// instead of "title: text". Counts as a data problem.
void showDataFileMessage(const std::string& title, const std::string& text, const std::string& file,
                         const std::string& reason);

// The same line on standard error, with no dialog. Counts as a data problem.
void reportDataProblem(const std::string& file, const std::string& reason);

// Data problems reported so far (both kinds above).
int dataProblemCount();
// Message boxes titled other than "warning" shown so far (data-file ones included).
int errorMessageCount();

enum class MessageBoxMode {
  StderrOnly,  // headless programs (capture) and tests: never block on a dialog
  Dialog,      // the production with a display: also show a dialog
};
void setMessageBoxMode(MessageBoxMode mode);

// Replaces the output of showMessageBox (null restores it); tests record with it.
// The hook sees title and text; the stderr line of a data-file message is
// still written.
using MessageBoxHook = std::function<void(const std::string& title, const std::string& text)>;
void setMessageBoxHook(MessageBoxHook hook);

// Replaces where data-problem lines go (null restores standard error); tests
// record with it. The line comes without its trailing newline.
using DataProblemHook = std::function<void(const std::string& line)>;
void setDataProblemHook(DataProblemHook hook);

// Asks the program to end: the frame loop sees it at its next message drain.
void postQuitMessage();
// True once after postQuitMessage; clears the request.
bool takeQuitMessage();

}  // namespace platform
