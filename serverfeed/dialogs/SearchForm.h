#pragma once
// The online feed's symbol search page, placed by the host into its lookup
// window: a text, the field it is looked for in (description or symbol),
// "Start with" or "Include", a category and a market filter, and the grid of
// the symbols found. Search hands the request to the feed; the feed's answer
// fills the grid. A double click confirms the selection to the host.
#include <QWidget>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class ILookupListener;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTreeWidget;

// What a search asks the server for.
struct TSearchRequest {
    std::string Pattern; // at most 14 characters
    // 4 description or 2 symbol; +1 start with; +0x80 with an exchange;
    // +0x10 with a category.
    uint16_t Options = 0;
    std::string Exchange; // at most 9 characters
    uint16_t CategoryMask = 0;
};

// One symbol found.
struct TSearchRow {
    std::string Symbol, Description;
    double FirstDate = 0, LastDate = 0; // TDateTime; not positive: unknown
    int Category = 0;
    std::string Market;
};

class TSearchForm : public QWidget {
    Q_OBJECT
public:
    // The column of each value in the grid.
    enum { colDescription, colFirstDate, colLastDate, colSymbol, colCategory, colMarket };
    static constexpr int AllCategories = 255;

    // markets gives the feed's market lines ("ID=Description"); it is asked
    // at creation and again when the list drops down while still empty.
    TSearchForm(ILookupListener* listener, std::function<std::vector<std::string>()> markets,
                QWidget* parent = nullptr);

    // Called by Search with the request of the controls.
    std::function<void(const TSearchRequest&)> OnSearch;

    // The request the controls make now.
    TSearchRequest Request() const;
    // Replaces the grid's rows and ends the search (GUI thread).
    void SetRows(const std::vector<TSearchRow>& rows);
    // Appends the symbol of each selected row, in selection order.
    void GetSelectedSymbols(std::vector<std::string>& list) const;
    bool Searching() const;

    QLineEdit* TextEdit() const { return FText; }
    QPushButton* SearchButton() const { return FSearch; }
    QRadioButton* SymbolField() const { return FBySymbol; }
    QRadioButton* StartWithOption() const { return FStartWith; }
    QComboBox* CategoryBox() const { return FCategory; }
    QComboBox* MarketBox() const { return FMarket; }
    QTreeWidget* Grid() const { return FGrid; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Search();
    void FillMarkets();

    ILookupListener* FListener;
    std::function<std::vector<std::string>()> FMarkets;
    QLineEdit* FText;
    QPushButton* FSearch;
    QRadioButton* FByDescription;
    QRadioButton* FBySymbol;
    QRadioButton* FStartWith;
    QRadioButton* FInclude;
    QComboBox* FCategory;
    QComboBox* FMarket;
    QLabel* FBusy;
    QTreeWidget* FGrid;
};
