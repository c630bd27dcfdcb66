#pragma once

// Light or dark appearance of the whole application.
enum class AppearanceMode {
    System, // follow the desktop's colour-scheme preference
    Light,
    Dark,
};

class AppearanceSink
{
public:
    virtual ~AppearanceSink();
    virtual void setAppearance(AppearanceMode mode) = 0;
};
