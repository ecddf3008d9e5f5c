// What the core needs of the window it runs in.
//
// The core never includes the desktop toolkit: it reports through the
// process-wide FrontEnd. The Qt window implements it; tests install a
// recording one; without either, HeadlessFrontEnd writes to standard output.
#pragma once

#include <optional>
#include <string>

namespace tarvo {

inline constexpr int kDefaultMessageTimeoutSeconds = 60;

// How long a modal message waits for the operator before it closes itself:
// TARVO_MESSAGE_TIMEOUT when it is a whole number of seconds from 0 to 86399,
// else kDefaultMessageTimeoutSeconds; 0 set explicitly means no limit
// (nullopt). Where nobody can answer, it does not wait at all (0): on the
// "offscreen" or "minimal" platform (platform: the window system's name, or
// QT_QPA_PLATFORM when empty), or on X11 or Wayland without DISPLAY and
// WAYLAND_DISPLAY.
std::optional<int> MessageWaitSeconds(const std::string& platform = "");

struct SystemErrorInfo {
  std::string ErrorNo, Message, Comment, Routine, PrgName, Version, LogMsg;
  bool ShowComments = true;  // false: the window without its suggestions panel
};

enum class MessageKind { Error, Information, Warning };

enum class CursorKind { Normal, Busy, Hand, Sql };

class FrontEnd {
 public:
  virtual ~FrontEnd() = default;
  // One finished activity-log line.
  virtual void AppendLog(const std::string& line) = 0;
  // Lets queued window events run (repaints, a Stop click): at the steps and
  // waits where the operator may act.
  virtual void ProcessEvents() = 0;
  // Lets queued events run after a log line. A front end may defer them while
  // lines come in quick succession, to its next call at most ~50 ms later or
  // its next ProcessEvents; the lines keep their order either way.
  virtual void ProcessEventsAfterLog() { ProcessEvents(); }
  // A modal message with an OK button; returns when it is closed.
  virtual void ShowMessage(MessageKind kind, const std::string& text) = 0;
  // The modal System Error window; returns when it is closed.
  virtual void ShowSystemError(const SystemErrorInfo& info) = 0;
  // Status panel text (panel 0..2).
  virtual void SetStatusText(int /*panel*/, const std::string& /*text*/) {}
  // Label updates of the main window ("lblCO", "lblCOName", "lblTimeStarted",
  // "lblSvrCategory", "lblCompanyCnt").
  virtual void SetLabel(const std::string& /*name*/, const std::string& /*text*/) {}
  // The screen cursor.
  virtual void SetCursor(CursorKind /*kind*/) {}
  // Visibility of the main window's Start, Stop and Close buttons.
  virtual void SetButtons(bool /*start*/, bool /*stop*/, bool /*close*/) {}
  // The title that message boxes carry.
  virtual void SetApplicationTitle(const std::string& /*title*/) {}
  // Shows or hides the server-category panel of the main window's header
  // (hidden: the header shrinks to the company labels).
  virtual void SetServerCategoryPanel(bool /*visible*/) {}
};

// Writes lines and messages to standard output and never blocks.
class HeadlessFrontEnd : public FrontEnd {
 public:
  void AppendLog(const std::string& line) override;
  void ProcessEvents() override {}
  void ShowMessage(MessageKind kind, const std::string& text) override;
  void ShowSystemError(const SystemErrorInfo& info) override;
};

// "RESET" normal cursor, "BUSY" hourglass, "HAND" hand pointer, "SQL" the
// database-wait cursor (any letter case); other modes leave the cursor. Then
// lets queued events run.
void SetCursorMode(const std::string& mode);

// The installed front end (a HeadlessFrontEnd until one is set).
FrontEnd& UI();
// Installs fe (not owned); nullptr restores the headless one.
void SetFrontEnd(FrontEnd* fe);

}  // namespace tarvo
