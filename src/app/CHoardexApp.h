#pragma once

// Start-up: the profile's location, the main window run modally, and nothing saved at exit.
class CHoardexApp {
public:
    int InitInstance();
};
