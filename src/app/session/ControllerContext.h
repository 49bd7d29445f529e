// What every controller of the main window is given: the window it belongs to and the rooms it works through.
// The window makes them all before any controller, and they outlive the controllers.
#pragma once

class CommandRunner;
class DatabaseSession;
class HitsPresenter;
class IPrompts;
class Profile;
class QWidget;
class StatusLine;

struct ControllerContext {
    QWidget& window;
    IPrompts& prompts;
    const Profile& profile;
    CommandRunner& runner;
    DatabaseSession& session;
    StatusLine& statusLine;
    HitsPresenter& presenter;
};
