/*
 * Keeps all message state in file-scope variables: the mode, the two hooks, the quit flag and the
 * two counters. Every message box passes through show, which counts it and then either hands it to
 * the hook or writes it to standard error and, in Dialog mode, opens an SDL dialog. Data-problem
 * lines pass through writeLine, which prefers the problem hook.
 */
#include "platform/messages.h"

#include <SDL.h>

#include <cstdio>

namespace platform {
namespace {

MessageBoxMode mode = MessageBoxMode::StderrOnly;
MessageBoxHook hook;
DataProblemHook problemHook;
bool quitPosted = false;
int dataProblems = 0;
int errorMessages = 0;

void writeLine(const std::string& line) {
  if (problemHook) {
    problemHook(line);
    return;
  }
  std::fprintf(stderr, "%s\n", line.c_str());
  std::fflush(stderr);
}

// The dialog part of a message box; `echo` says whether standard error gets "title: text".
void show(const std::string& title, const std::string& text, bool echo) {
  // Counted before the hook check, so messages a test hook swallows still count.
  if (title != "warning") ++errorMessages;
  if (hook) {
    hook(title, text);
    return;
  }
  if (echo) {
    std::fprintf(stderr, "%s: %s\n", title.c_str(), text.c_str());
    std::fflush(stderr);
  }
  if (mode == MessageBoxMode::Dialog) {
    // Any title other than "warning" gets the error icon.
    const Uint32 kind = title == "warning" ? SDL_MESSAGEBOX_WARNING : SDL_MESSAGEBOX_ERROR;
    SDL_ShowSimpleMessageBox(kind, title.c_str(), text.c_str(), nullptr);
  }
}

}  // namespace

void showMessageBox(const std::string& title, const std::string& text) { show(title, text, true); }

void showDataFileMessage(const std::string& title, const std::string& text, const std::string& file,
                         const std::string& reason) {
  // The file line is written first and the box is shown without its echo, so standard error gets
  // "velm: file: reason" and not "title: text".
  reportDataProblem(file, reason);
  show(title, text, false);
}

void reportDataProblem(const std::string& file, const std::string& reason) {
  ++dataProblems;
  writeLine("velm: " + file + ": " + reason);
}

int dataProblemCount() { return dataProblems; }
int errorMessageCount() { return errorMessages; }

void setMessageBoxMode(MessageBoxMode m) { mode = m; }
void setMessageBoxHook(MessageBoxHook h) { hook = std::move(h); }
void setDataProblemHook(DataProblemHook h) { problemHook = std::move(h); }

void postQuitMessage() { quitPosted = true; }

// Reads and clears in one call, so each posted quit is seen by only one caller.
bool takeQuitMessage() {
  const bool posted = quitPosted;
  quitPosted = false;
  return posted;
}

}  // namespace platform
