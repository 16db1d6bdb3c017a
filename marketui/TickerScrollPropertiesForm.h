#pragma once
// "Quotes Ticker Properties": a quote ticker frame's colours, visible
// values, speed, font and symbol list on working copies, with a live
// preview ticker. OK leaves the copies for the frame to apply; Apply hands
// them to the owning frame at once and, with "Use as default", stores the
// appearance as the defaults of new quote tickers.
#include "marketui/TickerScrollForm.h"

#include <QDialog>

class QCheckBox;
class QPushButton;
class QSpinBox;
class QStandardItemModel;
class QTreeView;
class TDataFeedContainer;
class TQvColorCombo;

class TTickerScrollPropertiesForm : public QDialog, public ISymbolListWindow {
    Q_OBJECT
public:
    TTickerScrollPropertiesForm(QWidget* owner, const TSymbols& symbols, const TTickerScrollAttributes& attributes);
    ~TTickerScrollPropertiesForm() override;

    const TTickerScrollAttributes& Attributes() const { return FAttributes; }
    const TSymbols& Symbols() const { return FSymbols; }
    bool Modified() const { return FModified; }
    TQuoteTicker& Preview() const { return *XvScrollLabel; }
    QSpinBox* Speed() const { return edtScrollSpeed; }
    QCheckBox* UseAsDefaults() const { return cbxUseAsDefaults; }
    QPushButton* ApplyButton() const { return btnApply; }
    QTreeView* Grid() const { return TreeList; }
    QStandardItemModel& Rows() const { return *FRows; }

    // The colour of one of "BkgColor", "SymColor", "VolColor", "UpColor",
    // "DownColor", "StayColor".
    void SetColor(const QString& name, TColor color);
    // One of qtfPrice .. qtfNetChangePercent on or off.
    void SetVisible(TQuoteTickerField field, bool visible);
    void SetSpeed(int speed);
    void SetCommonColor(bool common);
    void SetTickerFont(const QFont& font);
    // The selected rows' symbols leave the list.
    void RemoveSelected();
    void ApplySettings();

    // ---- ISymbolListWindow
    void AddSymbols(const TSymbols& symbols) override;
    int GetSelectedCount() override;
    void DeleteSelected() override {}
    void GetSelectedSymbols(TSymbols&) override {}
    void ShowSymbolProperties() override {}
    int GetSymbolCount() override { return 0; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void SetModified(bool modified);
    TQvColorCombo* Combo(const QString& name) const;

    TTickerScrollAttributes FAttributes;
    TSymbols FSymbols;
    TQuoteTicker* XvScrollLabel;
    QSpinBox* edtScrollSpeed;
    QCheckBox* cbCommonColor;
    QCheckBox* cbxUseAsDefaults;
    QPushButton* btnApply;
    QTreeView* TreeList;
    QStandardItemModel* FRows;
    TDataFeedContainer* FContainer;
    bool FModified = false;
};
