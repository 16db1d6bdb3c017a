/*
 * Property dialogs of the trend line, text, horizontal line and vertical line tools. Each
 * constructor builds its pages and gives every editor a change bit; LoadControls then fills the
 * editors from the tool, UpdateStates greys out those that do not apply, and WriteSettings writes
 * back the settings whose bits it is given. Controls common to several tools, such as points,
 * source, colour, style, weight and alerts, go through inherited Load and Write helpers. Several
 * lists and radio buttons are stored by index cast to an enum, so the order of their captions is
 * part of the data.
 */
#include "chartui/LineToolDialogs.h"

#include "base/controls/QvColorCombo.h"
#include "base/controls/QvComboBox.h"
#include "base/controls/QvSpinEdit.h"
#include "chart/ChartFonts.h"
#include "chart/LineTools.h"
#include "chart/TrendLine.h"
#include "chartui/PropertyDialogKit.h"
#include "core/Font.h"
#include "platform/CodePage.h"

#include <QFontMetrics>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// The list index is cast straight to TTrendLinePrice when written, so this order must match that
// enum.
const char* const PriceFields[] = {"Open", "High", "Low", "Close"};
// Suggestions only: the lists are editable, so other sizes can be typed.
const char* const FontSizes[] = {"6",  "8",  "9",  "10", "11", "12", "14", "16", "18",
                                 "20", "22", "24", "26", "28", "36", "48", "72"};

// The sizes list of the text dialog: editable, the usual point sizes.
QComboBox* SizeList(QWidget* parent, const char* name)
{
    auto* combo = new QComboBox(parent);
    combo->setObjectName(name);
    // Free typing means the text may be anything, which is why it is read back through SizeOf.
    combo->setEditable(true);
    for (const char* size : FontSizes)
        combo->addItem(QString::fromLatin1(size));
    return combo;
}

// The integer of a size text; false when it is not a positive number.
bool SizeOf(const QComboBox* combo, int& size)
{
    // The size argument is touched only on success, so a caller can keep its old value on false. "
    // 12 " gives 12, while "0", "-8", "10.5" and an empty text are refused.
    bool number = false;
    const int value = combo->currentText().trimmed().toInt(&number);
    if (!number || value <= 0)
        return false;
    size = value;
    return true;
}

// The symbol characters of the text tool, codes 33 to 255, 6 to a row.
constexpr int FirstSymbol = 33;
// 256 - 33 = 223 characters, the last one having code 255, which still fits the uint8_t used for a
// symbol.
constexpr int SymbolCount = 256 - FirstSymbol;
constexpr int SymbolColumns = 6;

} // namespace

// ---- trend line

TfrmTrendLineProperties::TfrmTrendLineProperties(QWidget* owner)
    : TfrmToolProperties(owner, "TfrmTrendLineProperties", "frmTrendLineProperties", "Trendline Properties")
{
    // Settings.
    QWidget* settings = AddPage("tabSettings", "Settings");
    auto* settingsLayout = new QHBoxLayout(settings);
    QGroupBox* calculation = AddGroup(settings, "grpCalculation", " Calculation ");
    auto* grid = new QGridLayout(calculation);
    // The order of these names and captions is the order of TTrendLineMethod, since
    // CheckedMethod's index is cast to it. A new method needs its button at the matching place.
    const char* const names[] = {"rbtFreeStyle",  "rbtExtreme", "rbtFixedField",
                                 "rbtRegression", "rbtAngle",   "rbtGannAngle"};
    const char* const captions[] = {"&Freestyle", "&Extreme", "Fi&xed field", "&Regression", "&Angle", "&Gann Angle"};
    for (size_t i = 0; i < FMethods.size(); ++i)
        FMethods[i] = AddRadio(calculation, names[i], captions[i], tbMethod);
    // Both lists start empty and are filled together in the loop below, so they offer the same
    // fields in the same order.
    cmbFixedPrice = AddList(calculation, "cmbFixedPrice", {}, tbFixedField);
    cmbRegressionField = AddList(calculation, "cmbRegressionField", {}, tbRegressionField);
    for (const char* field : PriceFields) {
        cmbFixedPrice->addItem(Tr(field));
        cmbRegressionField->addItem(Tr(field));
    }
    edtAngle = AddSpin(calculation, "edtAngle", "#,0.00####' \u00b0 '", 5, -359.99, 359.99, tbAngle);
    edtRise = AddSpin(calculation, "edtRise", "#,0.00####", 1, 0, 0, tbRise);
    // The upper limit is the largest 32-bit int, which suits a run read back through IntValue.
    edtRun = AddSpin(calculation, "edtRun", "#,0", 1, 1, 2147483647, tbRun);
    grid->addWidget(FMethods[0], 0, 0);
    grid->addWidget(FMethods[1], 1, 0);
    grid->addWidget(FMethods[2], 2, 0);
    grid->addWidget(cmbFixedPrice, 2, 1, 1, 3);
    grid->addWidget(FMethods[3], 3, 0);
    grid->addWidget(cmbRegressionField, 3, 1, 1, 3);
    grid->addWidget(FMethods[4], 4, 0);
    grid->addWidget(edtAngle, 4, 1, 1, 3);
    grid->addWidget(FMethods[5], 5, 0);
    auto* rise = new QLabel(Tr("R&ise:"), calculation);
    rise->setBuddy(edtRise);
    auto* run = new QLabel(Tr("Ru&n:"), calculation);
    run->setBuddy(edtRun);
    grid->addWidget(rise, 6, 0, Qt::AlignRight);
    grid->addWidget(edtRise, 6, 1);
    grid->addWidget(run, 6, 2);
    grid->addWidget(edtRun, 6, 3);
    grid->setRowStretch(7, 1);
    settingsLayout->addWidget(calculation, 2);
    settingsLayout->addWidget(
        AddCheckGroup(settings, "grpOptions", " Options ",
                      {{&cbxSnapToPrice, "cbxSnapToPrice", "&Snap To Price", tbSnapToPrice},
                       {&cbxPreserveAngles, "cbxPreserveAngles", "&Preserve Angles", tbPreserveAngles}}),
        1);
    AddPositionPage(tbSource, {"&Begin:", "&End:"}, true, tbPoints);
    AddStylePage(tbColor, tbStyle, tbWeight);
    // Fetches the page AddStylePage has just appended, to put the "Extend" group on it. This must
    // come before AddAlertsPage, or the last page would be a different one.
    QWidget* style = ctlPages->widget(ctlPages->count() - 1);
    AddToColumn(style, AddCheckGroup(style, "grpExtend", " Extend ",
                                     {{&cbxExtendLeft, "cbxExtendLeft", "Extend &Left", tbExtendLeft},
                                      {&cbxExtendRight, "cbxExtendRight", "Extend &Right", tbExtendRight}}));
    AddAlertsPage(tbAlerts);
}

int TfrmTrendLineProperties::CheckedMethod() const
{
    // The buttons share one parent, so Qt keeps at most one of them checked. With none checked the
    // result is 0, the freestyle method.
    for (size_t i = 0; i < FMethods.size(); ++i)
        if (FMethods[i]->isChecked())
            return int(i);
    return 0;
}

void TfrmTrendLineProperties::LoadControls()
{
    auto* line = static_cast<TTrendLine*>(Tool());
    cbxSnapToPrice->setChecked(line->SnapToPrice());
    cbxPreserveAngles->setChecked(line->PreserveAngles());
    // The index is capped at the last button, so a method value beyond the known ones cannot read
    // past the array: with six buttons, a stored 9 would check button 5.
    FMethods[std::min(size_t(line->Method()), FMethods.size() - 1)]->setChecked(true);
    cmbFixedPrice->setCurrentIndex(int(line->FixedField()));
    cmbRegressionField->setCurrentIndex(int(line->RegressionField()));
    edtAngle->SetValue(line->Angle());
    edtRise->SetValue(line->GannRise());
    edtRun->SetValue(line->GannRun());
    LoadPoints();
    cbxExtendLeft->setChecked(line->ExtendLeft());
    cbxExtendRight->setChecked(line->ExtendRight());
    TfrmToolProperties::LoadControls();
}

void TfrmTrendLineProperties::UpdateStates()
{
    // The radio index is compared directly with the tlm constants, which again relies on the
    // button order. Freestyle and extreme need no extra value, so with them all five editors are
    // disabled. Disabled editors keep their contents, and switching the method back shows them
    // again.
    const int method = CheckedMethod();
    cmbFixedPrice->setEnabled(method == tlmFixedField);
    cmbRegressionField->setEnabled(method == tlmRegression);
    edtAngle->setEnabled(method == tlmAngle);
    edtRise->setEnabled(method == tlmGannAngle);
    edtRun->setEnabled(method == tlmGannAngle);
    TfrmToolProperties::UpdateStates();
}

void TfrmTrendLineProperties::WriteSettings(uint16_t bits)
{
    auto* line = static_cast<TTrendLine*>(Tool());
    // Each setting is written only when its own bit is given, so a value that is not in the set is
    // left alone in the tool.
    if (bits & tbSnapToPrice)
        line->SetSnapToPrice(cbxSnapToPrice->isChecked());
    if (bits & tbPreserveAngles)
        line->SetPreserveAngles(cbxPreserveAngles->isChecked());
    if (bits & tbMethod)
        line->SetMethod(TTrendLineMethod(CheckedMethod()));
    if (bits & tbFixedField)
        line->SetFixedField(TTrendLinePrice(cmbFixedPrice->currentIndex()));
    if (bits & tbRegressionField)
        line->SetRegressionField(TTrendLinePrice(cmbRegressionField->currentIndex()));
    if (bits & tbAngle)
        line->SetAngle(edtAngle->Value());
    if (bits & tbRise)
        line->SetGannRise(edtRise->Value());
    if (bits & tbRun)
        line->SetGannRun(edtRun->IntValue());
    // Points come after the method, angle, rise and run, so the points entered in the dialog are
    // the last of these to reach the line.
    if (bits & tbPoints)
        WritePoints();
    if (bits & tbSource)
        WriteSource();
    if (bits & tbColor)
        WriteColor();
    if (bits & tbStyle)
        WriteStyle();
    if (bits & tbWeight)
        WriteWeight();
    if (bits & tbExtendLeft)
        line->SetExtendLeft(cbxExtendLeft->isChecked());
    if (bits & tbExtendRight)
        line->SetExtendRight(cbxExtendRight->isChecked());
    if (bits & tbAlerts)
        WriteAlerts();
}

// ---- text

TfrmTextProperties::TfrmTextProperties(QWidget* owner)
    : TfrmToolProperties(owner, "TfrmTextProperties", "frmTextProperties", "Text Properties")
{
    // Makes a slot that marks one bit. It does nothing while FLoading is set, because filling the
    // controls fires the same signals as the user does and would otherwise count as a change. It
    // takes no parameters, so it fits signals of different signatures: Qt drops the arguments a
    // slot does not accept.
    const auto mark = [this](uint16_t bit) {
        return [this, bit] {
            if (!FLoading)
                Mark(bit);
        };
    };

    // Settings.
    QWidget* settings = AddPage("tabSettings", "Settings");
    auto* settingsLayout = new QVBoxLayout(settings);
    QGroupBox* text = AddGroup(settings, "grpText", " Text ");
    auto* textLayout = new QVBoxLayout(text);
    edtText = new QPlainTextEdit(text);
    edtText->setObjectName("edtText");
    edtText->setMinimumHeight(60);
    connect(edtText, &QPlainTextEdit::textChanged, this, mark(xbText));
    textLayout->addWidget(edtText);
    settingsLayout->addWidget(text, 1);
    cbxSymbol = AddCheck(settings, "cbxSymbol", "Symbol", xbSymbol);
    settingsLayout->addWidget(cbxSymbol);
    QGroupBox* symbol = AddGroup(settings, "grpSymbol", " Symbol ");
    auto* symbolLayout = new QVBoxLayout(symbol);
    // The row count is rounded up: (223 + 5) / 6 = 38 rows. That makes 228 cells for 223
    // characters, so the last row holds a single character and its other five cells get no item.
    lstSymbols = new QTableWidget((SymbolCount + SymbolColumns - 1) / SymbolColumns, SymbolColumns, symbol);
    lstSymbols->setObjectName("lstSymbols");
    lstSymbols->horizontalHeader()->hide();
    lstSymbols->verticalHeader()->hide();
    lstSymbols->setShowGrid(false);
    lstSymbols->setSelectionMode(QAbstractItemView::SingleSelection);
    lstSymbols->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lstSymbols->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    lstSymbols->verticalHeader()->setDefaultSectionSize(26);
    QFont symbolFont(ChartFontFamily(QStringLiteral("WingDings")));
    symbolFont.setPointSize(14);
    const QFontMetrics symbolMetrics(symbolFont);
    // Cells are filled row by row: i = 7 is code 40 at row 1, column 1. LoadControls and
    // WriteSettings use the same arithmetic, so a change of layout must be made in all three
    // places.
    for (int i = 0; i < SymbolCount; ++i) {
        const QString glyph = SymbolFontText(QStringLiteral("WingDings"), uint8_t(FirstSymbol + i));
        // A picture the font cannot draw would show as an empty box: its
        // cell stays blank and cannot be picked.
        const bool drawn = !glyph.isEmpty() && symbolMetrics.inFontUcs4(glyph.toUcs4().value(0));
        auto* item = new QTableWidgetItem(drawn ? glyph : QString());
        item->setTextAlignment(Qt::AlignCenter);
        item->setFont(symbolFont);
        // Cells without flags can be neither selected nor enabled, while a drawn symbol can be
        // picked but not edited.
        item->setFlags(drawn ? Qt::ItemIsSelectable | Qt::ItemIsEnabled : Qt::NoItemFlags);
        lstSymbols->setItem(i / SymbolColumns, i % SymbolColumns, item);
    }
    lstSymbols->setMinimumHeight(110);
    // Shares xbSymbol with the check box, so changing either one writes both the on/off state and
    // the chosen character.
    connect(lstSymbols, &QTableWidget::currentCellChanged, this, mark(xbSymbol));
    symbolLayout->addWidget(lstSymbols);
    auto* positionRow = new QGridLayout;
    // Index 1 means below the text; LoadControls and WriteSettings rely on that order.
    cmbPosition = AddList(symbol, "cmbPosition", {"Above text", "Below text"}, xbSymbolPosition);
    AddRow(positionRow, 0, Tr("&Position:"), cmbPosition);
    symbolLayout->addLayout(positionRow);
    settingsLayout->addWidget(symbol, 2);

    // Style.
    QWidget* style = AddPage("tabStyle", "Style");
    auto* styleLayout = new QVBoxLayout(style);
    QGroupBox* font = AddGroup(style, "grpFont", " Font ");
    auto* fontGrid = new QGridLayout(font);
    cmbFont = new TQvFontCombo(font);
    cmbFont->setObjectName("cmbFont");
    // Name, size, colour and style all mark xbFont, because WriteSettings hands the tool one
    // complete font.
    connect(cmbFont, &TQvFontCombo::OnChange, this, mark(xbFont));
    cmbSize = SizeList(font, "cmbSize");
    connect(cmbSize, &QComboBox::currentTextChanged, this, mark(xbFont));
    cmbFontColor = AddColor(font, "cmbFontColor", xbFont);
    // The default entry is added to the options AddColor has already set, which would be lost by a
    // plain assignment.
    cmbFontColor->SetOptions(cmbFontColor->Options() | cpShowDefault);
    cmbFontColor->SetDefaultCaption(Tr("Automatic"));
    // The index works as two bits, 1 for italic and 2 for bold, so "Bold Italic" must stay at 3.
    cmbFontStyle = AddList(font, "cmbFontStyle", {"Regular", "Italic", "Bold", "Bold Italic"}, xbFont);
    AddRow(fontGrid, 0, Tr("&Font:"), cmbFont);
    AddRow(fontGrid, 1, Tr("Si&ze:"), cmbSize);
    AddRow(fontGrid, 2, Tr("Colo&r:"), cmbFontColor);
    AddRow(fontGrid, 3, Tr("S&tyle:"), cmbFontStyle);
    styleLayout->addWidget(font);
    QGroupBox* symbolStyle = AddGroup(style, "grpSymbolStyle", " Symbol ");
    auto* symbolGrid = new QGridLayout(symbolStyle);
    cmbSymbolColor = AddColor(symbolStyle, "cmbSymbolColor", xbSymbolColor);
    cmbSymbolSize = SizeList(symbolStyle, "cmbSymbolSize");
    connect(cmbSymbolSize, &QComboBox::currentTextChanged, this, mark(xbSymbolSize));
    AddRow(symbolGrid, 0, Tr("&Color:"), cmbSymbolColor);
    AddRow(symbolGrid, 1, Tr("&Size:"), cmbSymbolSize);
    styleLayout->addWidget(symbolStyle);
    styleLayout->addStretch(1);

    // Additional.
    QWidget* additional = AddPage("tabAdditional", "Additional");
    auto* additionalLayout = new QGridLayout(additional);
    cbxFrame = AddCheck(additional, "cbxFrame", "Frame", xbFrame);
    additionalLayout->addWidget(cbxFrame, 0, 0);
    QGroupBox* frame = AddGroup(additional, "grpFrame", " Frame ");
    auto* frameGrid = new QGridLayout(frame);
    // In this dialog the inherited colour, style and weight lists describe the frame, which is why
    // UpdateStates ties them to the "Frame" box.
    AddLineControls(frameGrid, 0, xbColor, xbStyle, xbWeight);
    additionalLayout->addWidget(frame, 1, 0, 2, 1);
    QGroupBox* textStyle = AddGroup(additional, "grpTextStyle", " Text ");
    auto* textGrid = new QGridLayout(textStyle);
    cmbBackColor = AddColor(textStyle, "cmbBackColor", xbFillColor);
    cmbBackColor->SetOptions(cmbBackColor->Options() | cpShowDefault | cpDefaultNone);
    cmbBackColor->SetDefaultCaption(Tr("No fill"));
    // The index is cast to TAlignment on writing, so the captions must keep that enum's order:
    // right before center.
    cmbAlignment = AddList(textStyle, "cmbAlignment", {"Left", "Right", "Center"}, xbAlignment);
    AddRow(textGrid, 0, Tr("&Fill Color:"), cmbBackColor);
    AddRow(textGrid, 1, Tr("&Alignment:"), cmbAlignment);
    additionalLayout->addWidget(textStyle, 1, 1);
    additionalLayout->addWidget(AddSourceGroup(additional, xbSource), 2, 1);
    additionalLayout->setRowStretch(3, 1);

    edtText->setFocus();
}

void TfrmTextProperties::LoadControls()
{
    auto* t = static_cast<TChartText*>(Tool());
    QStringList lines;
    // The tool stores its lines in a code page, so each is converted to a QString here and
    // converted back in WriteSettings.
    for (const std::string& line : t->Strings())
        lines << CodePageToQString(line);
    edtText->setPlainText(lines.join(QLatin1Char('\n')));
    cbxSymbol->setChecked(t->PaintSymbol());
    // Turns a character code into a cell: code 74 is index 41, thus row 6, column 5. Codes below
    // 33 have no cell and leave the current one unchanged.
    const int symbol = int(t->Symbol()) - FirstSymbol;
    if (symbol >= 0)
        lstSymbols->setCurrentCell(symbol / SymbolColumns, symbol % SymbolColumns);
    cmbPosition->setCurrentIndex(t->SymbolBelow() ? 1 : 0);
    const TFont& f = *t->Font();
    // A font that is not in the list, such as one missing on this machine, is shown by its name as
    // text, so its name is not lost when another font setting is changed.
    const int found = cmbFont->Items().indexOf(f.Name);
    if (found >= 0)
        cmbFont->SetItemIndex(found);
    else
        cmbFont->SetText(f.Name);
    // The sign is dropped because SizeOf accepts positive numbers only. The list is editable, so a
    // size it does not contain, such as 13, is still shown.
    cmbSize->setCurrentText(QString::number(std::abs(f.Size())));
    cmbFontColor->SetValue(f.Color);
    // Italic adds 1 and bold adds 2, giving 0 to 3 in the order of the captions.
    cmbFontStyle->setCurrentIndex((f.Style & TFont::fsItalic ? 1 : 0) + (f.Style & TFont::fsBold ? 2 : 0));
    cmbSymbolColor->SetValue(t->SymbolColor());
    cmbSymbolSize->setCurrentText(QString::number(std::abs(t->SymbolSize())));
    cbxFrame->setChecked(t->Frame());
    cmbBackColor->SetValue(t->FillColor());
    // An alignment outside the three captions is brought to the nearest one, so the list always
    // has a selection.
    cmbAlignment->setCurrentIndex(std::clamp(int(t->Alignment()), 0, 2));
    TfrmToolProperties::LoadControls();
}

void TfrmTextProperties::UpdateStates()
{
    // Only the line controls depend on the frame; fill colour and alignment stay available without
    // it.
    const bool frame = cbxFrame->isChecked();
    cmbColor->setEnabled(frame);
    cmbStyle->setEnabled(frame);
    cmbWeight->setEnabled(frame);
    // The symbol's controls follow its check box. The font controls are left alone, since they
    // belong to the text.
    const bool symbol = cbxSymbol->isChecked();
    lstSymbols->setEnabled(symbol);
    cmbSymbolColor->setEnabled(symbol);
    cmbSymbolSize->setEnabled(symbol);
    cmbPosition->setEnabled(symbol);
    TfrmToolProperties::UpdateStates();
}

void TfrmTextProperties::WriteSettings(uint16_t bits)
{
    auto* t = static_cast<TChartText*>(Tool());
    if (bits & xbColor)
        WriteColor();
    if (bits & xbStyle)
        WriteStyle();
    if (bits & xbWeight)
        WriteWeight();
    if (bits & xbText) {
        std::vector<std::string> lines;
        const QString text = edtText->toPlainText();
        // Splitting an empty string would give one empty line, so an empty editor is handled apart
        // and stores no lines at all. Blank lines inside a text are kept: "a", an empty line and
        // "b" give three entries.
        if (!text.isEmpty())
            for (const QString& line : text.split(QLatin1Char('\n')))
                lines.push_back(QStringToCodePage(line));
        t->SetStrings(lines);
    }
    if (bits & xbAlignment)
        t->SetAlignment(TAlignment(cmbAlignment->currentIndex()));
    if (bits & xbFont) {
        // Starts from a copy of the tool's font, so that whatever this page does not edit is
        // carried over to the new one.
        TFont f;
        f.Assign(*t->Font());
        // An empty name or an unusable size keeps the value copied above, so a half-typed entry
        // cannot spoil the font.
        if (!cmbFont->Text().isEmpty())
            f.Name = cmbFont->Text();
        if (int size = 0; SizeOf(cmbSize, size))
            f.SetSize(size);
        f.Color = cmbFontColor->Value();
        const int style = cmbFontStyle->currentIndex();
        // Sets or clears just these two flags and leaves other style flags as copied. Index 2 is
        // bold without italic, index 3 both.
        f.Style.setFlag(TFont::fsItalic, style & 1);
        f.Style.setFlag(TFont::fsBold, style & 2);
        t->SetFont(f);
    }
    if (bits & xbFrame)
        t->SetFrame(cbxFrame->isChecked());
    if (bits & xbFillColor)
        t->SetFillColor(cmbBackColor->Value());
    if (bits & xbSymbol) {
        t->SetPaintSymbol(cbxSymbol->isChecked());
        // Row and column are -1 while no cell is current. The last test rejects the unused cells
        // at the end of the table: row 37, column 1 is index 223, one past the last character.
        const int row = lstSymbols->currentRow(), column = lstSymbols->currentColumn();
        if (row >= 0 && column >= 0 && row * SymbolColumns + column < SymbolCount)
            t->SetSymbol(uint8_t(FirstSymbol + row * SymbolColumns + column));
    }
    // Text that is not a positive number leaves the tool's symbol size as it was.
    if (bits & xbSymbolSize)
        if (int size = 0; SizeOf(cmbSymbolSize, size))
            t->SetSymbolSize(size);
    if (bits & xbSymbolColor)
        t->SetSymbolColor(cmbSymbolColor->Value());
    if (bits & xbSymbolPosition)
        t->SetSymbolBelow(cmbPosition->currentIndex() == 1);
    if (bits & xbSource)
        WriteSource();
}

// ---- horizontal line

TfrmHLineProperties::TfrmHLineProperties(QWidget* owner)
    : TfrmToolProperties(owner, "TfrmHLineProperties", "frmHLineProperties", "Horizontal Line Properties")
{
    QWidget* settings = AddPage("tabSettings", "Settings");
    auto* settingsLayout = new QVBoxLayout(settings);
    QGroupBox* position = AddGroup(settings, "grpPosition", " Position ");
    auto* positionGrid = new QGridLayout(position);
    // Stored in the inherited FValues, so LoadPoints and WritePoints handle the price as the
    // line's first point and no code for it is needed here.
    FValues[0] = AddSpin(position, "edtValue1", "#,0.00####", 1, 0, 0, hbValue);
    AddRow(positionGrid, 0, Tr("&Value:"), FValues[0]);
    settingsLayout->addWidget(position);
    settingsLayout->addWidget(AddSourceGroup(settings, hbSource));
    settingsLayout->addStretch(1);

    AddStylePage(hbColor, hbStyle, hbWeight);
    AddAlertsPage(hbAlerts);
}

void TfrmHLineProperties::LoadControls()
{
    // The price is the only editor of its own that this dialog has; the rest is loaded by the
    // base.
    LoadPoints();
    TfrmToolProperties::LoadControls();
}

void TfrmHLineProperties::WriteSettings(uint16_t bits)
{
    if (bits & hbSource)
        WriteSource();
    if (bits & hbColor)
        WriteColor();
    if (bits & hbStyle)
        WriteStyle();
    if (bits & hbWeight)
        WriteWeight();
    // The price goes through the points helper because its editor is FValues[0].
    if (bits & hbValue)
        WritePoints();
    if (bits & hbAlerts)
        WriteAlerts();
}

// ---- vertical line

TfrmVLineProperties::TfrmVLineProperties(QWidget* owner, const char* context, const char* name, const char* caption)
    : TfrmToolProperties(owner, context, name, caption)
{
    QWidget* settings = AddPage("tabSettings", "Settings");
    auto* settingsLayout = new QVBoxLayout(settings);
    grpOptions = AddGroup(settings, "grpOptions", " Options ");
    auto* optionsLayout = new QVBoxLayout(grpOptions);
    cbxDrawInAllWindows = AddCheck(grpOptions, "cbxDrawInAllWindows", "&Show in all subgraphs", vbAllWindows);
    optionsLayout->addWidget(cbxDrawInAllWindows);
    settingsLayout->addWidget(grpOptions);
    grpPosition = AddPointsGroup(settings, " Position ", {"&Date/Time:"}, false, vbDate);
    // AddPointsGroup is not passed an object name, so the group is named here.
    grpPosition->setObjectName("grpPosition");
    settingsLayout->addWidget(grpPosition);
    settingsLayout->addStretch(1);

    AddStylePage(vbColor, vbStyle, vbWeight);

    // The page is kept in tabAlerts because it gets an extra group and its tab is looked up again
    // below.
    tabAlerts = AddAlertsPage(vbAlerts);
    QGroupBox* cycle = AddGroup(tabAlerts, "grpCycle", " Parameters ");
    auto* cycleGrid = new QGridLayout(cycle);
    edtBarsBefore = AddSpin(cycle, "edtBarsBefore", "#,0'%s'", 1, 0, 2147483647, vbBarsBefore);
    AddRow(cycleGrid, 0, Tr("&Bars before next cycle:"), edtBarsBefore);
    AddToColumn(tabAlerts, cycle);
    // Hides the tab but keeps the page, so edtBarsBefore exists and LoadControls and WriteSettings
    // can use it without a check.
    ctlPages->setTabVisible(ctlPages->indexOf(tabAlerts), false);
}

void TfrmVLineProperties::LoadControls()
{
    // The cast is unchecked, so the dialog must be run on a TCustomVerticalLine or a class derived
    // from it.
    auto* line = static_cast<TCustomVerticalLine*>(Tool());
    cbxDrawInAllWindows->setChecked(line->GetDrawInAllWindows());
    LoadPoints(true);
    // Loaded even while the alerts tab is hidden, so the editor holds the tool's own value if the
    // tab is shown.
    edtBarsBefore->SetValue(line->BarsBefore());
    TfrmToolProperties::LoadControls();
}

void TfrmVLineProperties::WriteSettings(uint16_t bits)
{
    auto* line = static_cast<TCustomVerticalLine*>(Tool());
    if (bits & vbAllWindows)
        line->SetDrawInAllWindows(cbxDrawInAllWindows->isChecked());
    if (bits & vbColor)
        WriteColor();
    if (bits & vbStyle)
        WriteStyle();
    if (bits & vbWeight)
        WriteWeight();
    if (bits & vbDate)
        WritePoints();
    // Written apart from the alerts, although both are on the same page: the cycle count has its
    // own bit and its own setter.
    if (bits & vbBarsBefore)
        line->SetBarsBefore(edtBarsBefore->IntValue());
    if (bits & vbAlerts)
        WriteAlerts();
}
