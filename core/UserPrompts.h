#pragma once
// The message boxes of the application core, behind an interface so that
// tests answer them. Called on the GUI thread.
#include <string>

class QString;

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
    // A warning whose text may hold characters beyond the 8-bit code page
    // (a name as the user typed it); where no box shows them, the code
    // page's text.
    virtual void ShowWarningText(const QString& text);
};

// The message boxes themselves.
class TMessageBoxPrompts : public IUserPrompts {
public:
    void ShowError(const std::string& text) override;
    void ShowWarning(const std::string& text) override;
    bool Confirm(const std::string& text) override;
    void ShowInformation(const std::string& text) override;
    void ShowWarningText(const QString& text) override;
};
