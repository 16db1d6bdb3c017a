#pragma once
// Message boxes answered by the tests: every text shown is kept, and
// questions get the answer set.
#include "core/UserPrompts.h"

#include <QString>

#include <string>
#include <vector>

class TRecordedPrompts : public IUserPrompts {
public:
    void ShowError(const std::string& text) override { Shown.push_back(text); }
    void ShowWarning(const std::string& text) override { Shown.push_back(text); }
    void ShowInformation(const std::string& text) override { Shown.push_back(text); }
    // Kept as UTF-8, the characters beyond the code page whole.
    void ShowWarningText(const QString& text) override { Shown.push_back(text.toStdString()); }
    bool Confirm(const std::string& text) override
    {
        Shown.push_back(text);
        return Answer;
    }
    std::vector<std::string> Shown;
    bool Answer = true;
};
