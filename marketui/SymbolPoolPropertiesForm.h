#pragma once
// The symbol pool's properties dialog: colours, value type and axis options
// on the "General" page, the pool's symbols on the "Symbols" page, all on
// copies; Apply (and OK) hand them to the window, and "Use as default"
// stores the attributes for new windows.
#include <QDialog>
#include <functional>
#include <memory>

class QCheckBox;
class QComboBox;
class QPushButton;
class QTreeWidget;
class TDataFeedContainer;
class TQvColorCombo;
class TSPCAttributes;
class TSPCSymbols;
class TSymbolPoolChartForm;
class TSymbols;

class TSymbolPoolPropertiesForm : public QDialog {
    Q_OBJECT
public:
    // The symbol lookup behind "Add..."; set by the program.
    static std::function<bool(TSymbols& symbols)> LookupSymbols;

    explicit TSymbolPoolPropertiesForm(TSymbolPoolChartForm& owner);
    ~TSymbolPoolPropertiesForm() override;

    TSPCAttributes& Attributes() { return *FAttributes; }
    TSPCSymbols& Symbols() { return *FSymbols; }
    QTreeWidget* SymbolList() const { return TreeList; }
    bool Changed() const { return FChanged; }
    void Apply();
    void AddSymbols(const TSymbols& symbols);
    void RemoveSelected();
    // OK: applies what is not applied yet and stores the default when asked.
    void Accept();

    static bool Execute(TSymbolPoolChartForm& form);

private:
    void SetChanged();

    TSymbolPoolChartForm& FOwner;
    std::unique_ptr<TSPCAttributes> FAttributes;
    std::unique_ptr<TSPCSymbols> FSymbols;
    TDataFeedContainer* FContainer;
    QTreeWidget* TreeList;
    QComboBox* cmbValueType;
    QCheckBox* chbLogarithmicScale;
    QCheckBox* chbVerticalMargins;
    QCheckBox* chbDefault;
    QPushButton* btnApply;
    bool FChanged = false;
};
