#pragma once
// The message boxes of the application core, behind an interface so that
// tests answer them. Called on the GUI thread.
#include <string>

class IUserPrompts {
public:
    virtual ~IUserPrompts() = default;
    // An error box with an OK button.
    virtual void ShowError(const std::string& text) = 0;
    // A warning box with an OK button.
    virtual void ShowWarning(const std::string& text) = 0;
    // A warning with Yes and No; true for Yes.
    virtual bool Confirm(const std::string& text) = 0;
    // A notice that something asked for is done, with an OK button; where no
    // notice box is offered it is shown as a warning.
    virtual void ShowInformation(const std::string& text) { ShowWarning(text); }
};

// The message boxes themselves.
class TMessageBoxPrompts : public IUserPrompts {
public:
    void ShowError(const std::string& text) override;
    void ShowWarning(const std::string& text) override;
    bool Confirm(const std::string& text) override;
    void ShowInformation(const std::string& text) override;
};
