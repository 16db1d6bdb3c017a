/*
 * Builds and runs the dialog that edits a chart window's dates, sizes, fonts, colours, background
 * picture, grid lines and caption fields. Execute loads the controls from the chart and shows the
 * dialog; a user's change sets a wm bit in FModified, which enables Apply. ApplyChanges writes the
 * groups whose bit is set and loads the dialog again, which clears the bits. FLoading keeps that
 * loading from counting as a change. The label lblFileName doubles as the store of the chosen
 * picture's name, with the text "(none)" standing for no picture.
 */
#include "chartui/WindowProperties.h"

#include "base/controls/QvColorCombo.h"
#include "base/controls/QvComboBox.h"
#include "base/controls/QvSpinEdit.h"
#include "chart/MainChart.h"
#include "chart/OrvelChart.h"
#include "chartui/ChartDataModule.h"
#include "chartui/PropertyDialogKit.h"
#include "platform/DateTime.h"
#include "platform/Exception.h"
#include "platform/ExceptionHandler.h"
#include "platform/Paths.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {

const char* const Context = "TfrmWindowProperties";

// One bit for each group of settings written together, so several controls may share a bit:
// family, size, colour and style of the font all set wmFont. The set has grown past 16 bits and
// needs the 32-bit type.
enum : uint32_t {
    wmFirstDate = 0x1,
    wmLastDate = 0x2,
    wmPeriodicity = 0x4,
    wmInterval = 0x8,
    wmMargin = 0x10,
    wmAxisWidth = 0x20,
    wmFont = 0x40,
    wmBackground = 0x80,
    wmTimeColor = 0x100,
    wmPriceColor = 0x200,
    wmAxisLines = 0x400,
    wmBackFile = 0x800,
    wmBackMode = 0x1000,
    wmVLines = 0x2000,
    wmHLines = 0x4000,
    wmSessionBreaks = 0x8000,
    wmViewOptions = 0x10000,
    wmCaptionFields = 0x20000,
};

// The order carries meaning: LoadFromTool and ApplyChanges work out a periodicity from an entry's
// distance to the end of the list, and UpdateStates tests for the first and last entry.
const char* const PeriodicityItems[] = {"Intraday", "Daily", "Weekly", "Monthly", "Quarterly", "Yearly", "Ticks"};
// Entry i stands for bit i of the chart's caption fields, from "Symbol" at bit 0 to "Parameters"
// at bit 13. Moving an entry would change the meaning of every bit it passes.
const char* const CaptionFieldItems[] = {
    "Symbol",   "Description", "Periodicity",         "Date",      "Time", "Open", "Low", "High", "Close", "Net",
    "% Change", "Volume",      "Analysis Techniques", "Parameters"};

} // namespace

QString TfrmWindowProperties::Tr(const char* text) const
{
    return DialogText(Context, text);
}

TfrmWindowProperties::TfrmWindowProperties(QWidget* owner) : QDialog(owner)
{
    setObjectName("frmWindowProperties");
    setWindowTitle(Tr("Chart Window Properties"));
    const TPagedDialogFrame f = MakePagedDialogFrame(this, Context, [this] { ApplyChanges(); });
    ctlPages = f.Pages;
    cbxUseAsDefaults = f.UseAsDefaults;
    btnOk = f.Buttons.Ok;
    btnApply = f.Buttons.Apply;
    // Makes a handler that sets the given bits. FLoading is tested when the signal arrives, not
    // when the handler is made, and since the handler takes no arguments it fits signals with
    // different parameters.
    const auto mark = [this](uint32_t bits) {
        return [this, bits] {
            if (!FLoading)
                Mark(bits);
        };
    };
    const auto page = [this](const char* name, const char* caption) {
        auto* p = new QWidget;
        p->setObjectName(name);
        ctlPages->addTab(p, Tr(caption));
        return p;
    };
    const auto group = [this](QWidget* parent, const char* name, const char* title) {
        auto* g = new QGroupBox(Tr(title), parent);
        g->setObjectName(name);
        return g;
    };
    const auto color = [this, mark](QWidget* parent, const char* name, uint32_t bit, bool grays = false) {
        auto* c = new TQvColorCombo(parent);
        c->setObjectName(name);
        c->SetCustomCaption(Tr("Custom color..."));
        if (grays)
            c->SetOptions(c->Options() | cpShowGrayscale);
        connect(c, &TQvColorCombo::OnChanged, this, mark(bit));
        return c;
    };
    const auto spin = [this, mark](QWidget* parent, const char* name, double min, double max, double step,
                                   uint32_t bit) {
        auto* e = new TQvSpinEdit(parent);
        e->setObjectName(name);
        e->SetFormat("#,0");
        e->SetMin(min);
        e->SetMax(max);
        e->SetIncrement(step);
        connect(e, &TQvSpinEdit::OnChanged, this, mark(bit));
        return e;
    };

    // Scaling.
    QWidget* scaling = page("tabScaling", "Scaling");
    auto* scalingLayout = new QVBoxLayout(scaling);
    QGroupBox* range = group(scaling, "grpDateRange", " Displayed Date Range ");
    auto* rangeGrid = new QGridLayout(range);
    edtFirstDate = new QDateTimeEdit(range);
    edtFirstDate->setObjectName("edtFirstDate");
    edtLastDate = new QDateTimeEdit(range);
    edtLastDate->setObjectName("edtLastDate");
    for (QDateTimeEdit* e : {edtFirstDate, edtLastDate}) {
        e->setCalendarPopup(true);
        SetDateTimePickerFormat(e, false);
    }
    AddRow(rangeGrid, 0, Tr("F&irst Date/Time:"), edtFirstDate);
    AddRow(rangeGrid, 1, Tr("La&st Date/Time:"), edtLastDate);
    connect(edtFirstDate, &QDateTimeEdit::dateTimeChanged, this, mark(wmFirstDate));
    connect(edtLastDate, &QDateTimeEdit::dateTimeChanged, this, mark(wmLastDate));
    scalingLayout->addWidget(range);
    QGroupBox* sizes = group(scaling, "grpSizes", " Sizes ");
    auto* sizesGrid = new QGridLayout(sizes);
    edtMargin = spin(sizes, "edtMargin", 0, 1000, 5, wmMargin);
    edtAxisWidth = spin(sizes, "edtAxisWidth", 1, 100, 5, wmAxisWidth);
    AddRow(sizesGrid, 0, Tr("Right &Margin:"), edtMargin);
    AddRow(sizesGrid, 1, Tr("Price Axis &Width (characters):"), edtAxisWidth);
    scalingLayout->addWidget(sizes);
    grpPeriodicity = group(scaling, "grpPeriodicity", " Periodicity ");
    auto* periodicityGrid = new QGridLayout(grpPeriodicity);
    cmbPeriodicity = new QComboBox(grpPeriodicity);
    cmbPeriodicity->setObjectName("cmbPeriodicity");
    edtInterval = spin(grpPeriodicity, "edtInterval", 1, 1440, 1, wmInterval);
    // The step depends on the value, so the arrows walk 1, 2, 3, 4, 5, 10, 20, 30, 40, 60, 90 and
    // on by 30. Upward the limits are tested with <, downward with <=, which makes both directions
    // use the same stops: 5 goes up by 5 to 10, and 10 goes down by 5 to 5; 40 goes up by 20 to
    // 60, and 60 goes back by 20.
    edtInterval->OnGetIncrement = [](TQvSpinEdit*, double value, const QString&, bool up, double& increment) {
        const double step = up ? (value < 5    ? 1
                                  : value < 10 ? 5
                                  : value < 40 ? 10
                                  : value < 60 ? 20
                                               : 30)
                               : (value <= 5    ? 1
                                  : value <= 10 ? 5
                                  : value <= 40 ? 10
                                  : value <= 60 ? 20
                                                : 30);
        // The sign gives the direction, so a step down has to be negative.
        increment = up ? step : -step;
    };
    AddRow(periodicityGrid, 0, Tr("&Periodicity:"), cmbPeriodicity);
    AddRow(periodicityGrid, 1, Tr("&Interval:"), edtInterval);
    // UpdateStates runs during loading too, only the mark is held back. It touches controls of
    // pages built further down, so the list must stay empty until the constructor is done;
    // LoadFromTool fills it.
    connect(cmbPeriodicity, &QComboBox::currentIndexChanged, this, [this] {
        UpdateStates();
        if (!FLoading)
            Mark(wmPeriodicity);
    });
    // The hidden controls are still loaded. While the group is hidden the user cannot change them,
    // so their bits stay unset and ApplyChanges leaves periodicity and interval alone.
    grpPeriodicity->hide();
    scalingLayout->addWidget(grpPeriodicity);
    scalingLayout->addStretch(1);

    // View.
    QWidget* view = page("tabView", "View");
    auto* viewLayout = new QGridLayout(view);
    QGroupBox* font = group(view, "grpFont", " Font ");
    auto* fontGrid = new QGridLayout(font);
    cmbFont = new TQvFontCombo(font);
    cmbFont->setObjectName("cmbFont");
    cmbSize = new QComboBox(font);
    cmbSize->setObjectName("cmbSize");
    cmbSize->setEditable(true);
    for (int size : {6, 8, 9, 10, 11, 12, 14, 16, 18, 20, 22, 24, 26, 28, 36, 48, 72})
        cmbSize->addItem(QString::number(size));
    cmbColor = color(font, "cmbColor", wmFont);
    cmbStyle = new QComboBox(font);
    cmbStyle->setObjectName("cmbStyle");
    // The index is a pair of flags, 1 for italic and 2 for bold, so "Bold Italic" has to be entry
    // 3. Loading and applying both rely on this order.
    cmbStyle->addItems({Tr("Regular"), Tr("Italic"), Tr("Bold"), Tr("Bold Italic")});
    AddRow(fontGrid, 0, Tr("&Font:"), cmbFont);
    AddRow(fontGrid, 1, Tr("&Size:"), cmbSize);
    AddRow(fontGrid, 2, Tr("&Color:"), cmbColor);
    AddRow(fontGrid, 3, Tr("S&tyle:"), cmbStyle);
    // Connected after the size and style lists are filled, because adding the first entry to an
    // empty combo box already changes its current entry. The size listens to the text, as it can
    // be typed as well as picked.
    connect(cmbFont, &TQvFontCombo::OnChange, this, mark(wmFont));
    connect(cmbSize, &QComboBox::currentTextChanged, this, mark(wmFont));
    connect(cmbStyle, &QComboBox::currentIndexChanged, this, mark(wmFont));
    viewLayout->addWidget(font, 0, 0, 2, 1);
    QGroupBox* colors = group(view, "grpColors", " Colors ");
    auto* colorsGrid = new QGridLayout(colors);
    cmbTimeColor = color(colors, "cmbTimeColor", wmTimeColor);
    cmbPriceColor = color(colors, "cmbPriceColor", wmPriceColor);
    cmbAxisLines = color(colors, "cmbAxisLines", wmAxisLines);
    AddRow(colorsGrid, 0, Tr("Time &Labels"), cmbTimeColor);
    AddRow(colorsGrid, 1, Tr("&Price Labels"), cmbPriceColor);
    AddRow(colorsGrid, 2, Tr("&Axis Lines"), cmbAxisLines);
    viewLayout->addWidget(colors, 0, 1);
    QGroupBox* additional = group(view, "grpAdditional", " Additional ");
    auto* additionalLayout = new QVBoxLayout(additional);
    cbxSwimmingBar = new QCheckBox(Tr("Display axis value bars"), additional);
    cbxSwimmingBar->setObjectName("cbxSwimmingBar");
    // Shares wmAxisLines only to enable Apply; ApplyChanges compares the box itself with the
    // chart. The clicked signal is not sent by setChecked, so loading the box marks nothing.
    connect(cbxSwimmingBar, &QCheckBox::clicked, this, mark(wmAxisLines));
    additionalLayout->addWidget(cbxSwimmingBar);
    viewLayout->addWidget(additional, 1, 1);
    viewLayout->setRowStretch(2, 1);

    // Background.
    QWidget* background = page("tabBackground", "Background");
    auto* backgroundLayout = new QVBoxLayout(background);
    QGroupBox* backColor = group(background, "grpColor", " Color ");
    auto* backColorGrid = new QGridLayout(backColor);
    cmbBackground = color(backColor, "cmbBackground", wmBackground, true);
    AddRow(backColorGrid, 0, Tr("&Color:"), cmbBackground);
    backgroundLayout->addWidget(backColor);
    QGroupBox* image = group(background, "grpImage", " Image ");
    auto* imageGrid = new QGridLayout(image);
    // The label names a file shown beside it, no control to jump to.
    imageGrid->addWidget(new QLabel(Tr("&Picture:").remove(QLatin1Char('&')), image), 0, 0);
    lblFileName = new QLabel(image);
    lblFileName->setObjectName("lblFileName");
    imageGrid->addWidget(lblFileName, 0, 1, 1, 2);
    auto* pnlImage = new QWidget(image);
    pnlImage->setObjectName("pnlImage");
    pnlImage->setAutoFillBackground(true);
    pnlImage->setMinimumSize(160, 100);
    auto* pnlLayout = new QVBoxLayout(pnlImage);
    imgSample = new QLabel(pnlImage);
    imgSample->setObjectName("imgSample");
    imgSample->setAlignment(Qt::AlignCenter);
    pnlLayout->addWidget(imgSample);
    imageGrid->addWidget(pnlImage, 1, 0, 4, 2);
    rbtCenter = new QRadioButton(Tr("Ce&nter"), image);
    rbtCenter->setObjectName("rbtCenter");
    rbtTile = new QRadioButton(Tr("&Tile"), image);
    rbtTile->setObjectName("rbtTile");
    btnBrowse = new QPushButton(Tr("&Browse..."), image);
    btnBrowse->setObjectName("btnBrowse");
    btnClear = new QPushButton(Tr("C&lear"), image);
    btnClear->setObjectName("btnClear");
    imageGrid->addWidget(rbtCenter, 1, 2);
    imageGrid->addWidget(rbtTile, 2, 2);
    imageGrid->addWidget(btnBrowse, 3, 2);
    imageGrid->addWidget(btnClear, 4, 2);
    backgroundLayout->addWidget(image);
    backgroundLayout->addStretch(1);
    connect(rbtCenter, &QRadioButton::clicked, this, mark(wmBackMode));
    connect(rbtTile, &QRadioButton::clicked, this, mark(wmBackMode));
    // A second handler beside the marking one, which paints the panel behind the sample picture in
    // the chosen colour. It does not test FLoading, since the panel has to match a loaded colour
    // as well.
    connect(cmbBackground, &TQvColorCombo::OnChanged, this, [this, pnlImage] {
        QPalette p = pnlImage->palette();
        p.setColor(QPalette::Window, ColorToQColor(cmbBackground->Value()));
        pnlImage->setPalette(p);
    });
    connect(btnBrowse, &QPushButton::clicked, this, [this] {
        // The "(none)" text is no file name and must not become part of the starting path. A
        // cancelled file dialog returns an empty path, which changes nothing.
        const QString current = lblFileName->text() == Tr("(none)") ? QString() : lblFileName->text();
        const QString path =
            QFileDialog::getOpenFileName(this, Tr("Picture"), QString::fromStdString(DataDir()) + current,
                                         Tr("Pictures (*.bmp *.png *.jpg *.jpeg *.gif);;All files (*)"));
        if (!path.isEmpty())
            ChoosePicture(path);
    });
    connect(btnClear, &QPushButton::clicked, this, [this] { ClearPicture(); });

    // Grid.
    QWidget* grid = page("tabGrid", "Grid");
    auto* gridLayout = new QVBoxLayout(grid);
    // Builds one group of check box, colour and style whose changes all set the same bit, and
    // stores the controls through the reference parameters. The grid is returned so that the
    // session breaks can add their mode as a further row.
    const auto lines = [&](const char* name, const char* title, QCheckBox*& box, TQvColorCombo*& c, TDrawnCombo*& s,
                           const char* colorName, const char* styleName, uint32_t bit) {
        QGroupBox* g = group(grid, name, "");
        auto* l = new QGridLayout(g);
        box = new QCheckBox(Tr(title), g);
        // The object name follows from the group's: "grpVLines" gives "cbxVLines".
        box->setObjectName(QString(name).replace("grp", "cbx"));
        l->addWidget(box, 0, 0, 1, 2);
        c = color(g, colorName, bit);
        // Five pen styles, entries 0 to 4; loading clamps the chart's style to that range.
        s = new TDrawnCombo(g, styleName, dlPenStyle, 5);
        connect(s, &QComboBox::currentIndexChanged, this, mark(bit));
        connect(box, &QCheckBox::clicked, this, [this, bit] {
            UpdateStates();
            if (!FLoading)
                Mark(bit);
        });
        AddRow(l, 1, Tr("Color:"), c);
        AddRow(l, 2, Tr("Style:"), s);
        gridLayout->addWidget(g);
        return l;
    };
    lines("grpVLines", "&Vertical lines", cbxVLines, cmbVColor, cmbVStyle, "cmbVColor", "cmbVStyle", wmVLines);
    lines("grpHLines", "&Horizontal lines", cbxHLines, cmbHColor, cmbHStyle, "cmbHColor", "cmbHStyle", wmHLines);
    QGridLayout* sessionGrid = lines("grpSessionBreaks", "&Session breaks", cbxSessionBreaks, cmbSessionColor,
                                     cmbSessionStyle, "cmbSessionColor", "cmbSessionStyle", wmSessionBreaks);
    cmbSessionMode = new QComboBox(cmbSessionColor->parentWidget());
    cmbSessionMode->setObjectName("cmbSessionMode");
    // The index is cast to and from TSessionBreaksMode, so the entries have to stay in the order
    // of that type.
    cmbSessionMode->addItems({Tr("End Of Session"), Tr("End Of Day")});
    AddRow(sessionGrid, 3, Tr("Mode:"), cmbSessionMode);
    connect(cmbSessionMode, &QComboBox::currentIndexChanged, this, mark(wmSessionBreaks));
    gridLayout->addStretch(1);

    // Subgraph.
    QWidget* subgraph = page("tabSubgraph", "Subgraph");
    auto* subgraphLayout = new QHBoxLayout(subgraph);
    QGroupBox* fields = group(subgraph, "grpCaptionFields", "Caption Fields");
    auto* fieldsLayout = new QVBoxLayout(fields);
    lstFields = new QListWidget(fields);
    lstFields->setObjectName("lstFields");
    lstFields->setFlow(QListView::TopToBottom);
    lstFields->setWrapping(true);
    for (const char* f : CaptionFieldItems) {
        auto* item = new QListWidgetItem(Tr(f), lstFields);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
    }
    // Connected only now, because setting the flags and check states of the new items above would
    // send itemChanged for them.
    connect(lstFields, &QListWidget::itemChanged, this, mark(wmCaptionFields));
    fieldsLayout->addWidget(lstFields);
    subgraphLayout->addWidget(fields, 2);
    QGroupBox* options = group(subgraph, "grpOptions", "Options");
    auto* optionsLayout = new QVBoxLayout(options);
    const auto option = [&](const char* name, const char* caption) {
        auto* c = new QCheckBox(Tr(caption), options);
        c->setObjectName(name);
        optionsLayout->addWidget(c);
        // The three boxes share one bit, as the chart takes its view options as one set. The
        // states are refreshed because "Show Captions" also enables the field list.
        connect(c, &QCheckBox::clicked, this, [this] {
            UpdateStates();
            if (!FLoading)
                Mark(wmViewOptions);
        });
        return c;
    };
    cbxShowCaptions = option("cbxShowCaptions", "Show &Captions");
    cbxShowSplitters = option("cbxShowSplitters", "Show &Splitters");
    cbxUseColors = option("cbxUseColors", "&Use chart colors for captions");
    optionsLayout->addStretch(1);
    subgraphLayout->addWidget(options, 1);

    ctlPages->setCurrentIndex(0);
}

TfrmWindowProperties::~TfrmWindowProperties() = default;

void TfrmWindowProperties::SetModified(uint32_t value)
{
    // An unchanged set returns early, so Apply is refreshed only when a bit really changes.
    if (value == FModified)
        return;
    FModified = value;
    EnableApply();
}

void TfrmWindowProperties::Mark(uint32_t bits)
{
    SetModified(FModified | bits);
}

void TfrmWindowProperties::EnableApply()
{
    btnApply->setEnabled(IsModified());
}

void TfrmWindowProperties::UpdateStates()
{
    cmbVColor->setEnabled(cbxVLines->isChecked());
    cmbVStyle->setEnabled(cbxVLines->isChecked());
    cmbHColor->setEnabled(cbxHLines->isChecked());
    cmbHStyle->setEnabled(cbxHLines->isChecked());
    // Placement and Clear make sense only with a picture. The test reads the label's text, so
    // ShowPicture has to run before UpdateStates.
    const bool picture = lblFileName->text() != Tr("(none)");
    rbtCenter->setEnabled(picture);
    rbtTile->setEnabled(picture);
    btnClear->setEnabled(picture);
    lstFields->setEnabled(cbxShowCaptions->isChecked());
    // Intraday and ticks are the first and last entries of the full list.
    const bool full = cmbPeriodicity->count() == 7;
    // The interval counts for intraday and ticks alone. In a shortened list positions 0 and 6 no
    // longer stand for these two, hence the test of the full count first.
    edtInterval->setEnabled(full && (cmbPeriodicity->currentIndex() == 0 || cmbPeriodicity->currentIndex() == 6));
}

// Shows the picture called name, or "(none)" when the name is empty or no image can be read. An
// error is dropped here; ChoosePicture reports it before calling. A chart whose picture cannot be
// read shows "(none)" too, but keeps its file name as long as wmBackFile is not set.
void TfrmWindowProperties::ShowPicture(const QString& name)
{
    QString found, error;
    const QImage image = name.isEmpty() ? QImage() : ReadBackPicture(name, found, error);
    if (image.isNull()) {
        lblFileName->setText(Tr("(none)"));
        imgSample->clear();
    } else {
        // The name without its folder is what ApplyChanges later hands to the chart.
        lblFileName->setText(QFileInfo(name).fileName());
        // Leaves 8 pixels of the panel in each direction, so the background colour stays visible
        // around the sample: a panel of 160 by 100 gives a picture of at most 152 by 92.
        imgSample->setPixmap(QPixmap::fromImage(image).scaled(imgSample->parentWidget()->size() - QSize(8, 8),
                                                              Qt::KeepAspectRatio, Qt::SmoothTransformation));
    }
}

// Takes over a picture picked by the user, or returns false and leaves the dialog as it was. Only
// the bare file name is kept, so the lookup by name has to lead back to the very file picked.
// Otherwise a file from another folder could be replaced by one of the same name.
bool TfrmWindowProperties::ChoosePicture(const QString& path)
{
    const QString name = QFileInfo(path).fileName();
    QString found, error;
    const QImage image = ReadBackPicture(name, found, error);
    try {
        // Canonical paths are compared, so links and relative parts do not make one file look like
        // two. The place is checked before the read error, as an error about a different file
        // would mislead.
        if (found.isEmpty() || QFileInfo(found).canonicalFilePath() != QFileInfo(path).canonicalFilePath())
            throw Exception((Tr("Background pictures are taken from the data folder or its Workspaces folder: ") +
                             QString::fromStdString(DataDir()))
                                .toStdString());
        if (!error.isEmpty())
            throw Exception(error.toStdString());
    } catch (...) {
        // Both refusals are thrown and caught within this method, so they go through the same
        // handler as other errors and do not escape into Qt's event loop.
        HandleException(std::current_exception());
        return false;
    }
    ShowPicture(name);
    UpdateStates();
    Mark(wmBackFile);
    return true;
}

void TfrmWindowProperties::ClearPicture()
{
    // An empty name turns the label to "(none)", which ApplyChanges writes as an empty file name.
    ShowPicture(QString());
    UpdateStates();
    Mark(wmBackFile);
}

// Fills all controls from FChart, which must be set before. FLoading is on for the whole fill, as
// setting a control sends the same signals as a user's change; the bits are cleared and the states
// refreshed at the end.
void TfrmWindowProperties::LoadFromTool()
{
    TOrvelChart* c = FChart;
    FLoading = true;
    edtFirstDate->setDateTime(DateTimeToQDateTime(c->DisplayedFirst()));
    // The right margin's empty slots carry dates past the last bar: the
    // picker shows the last bar's date for them.
    FDisplayedLast = c->DisplayedLast();
    FShownLast = FDisplayedLast;
    // Both dates are kept: the true end of the window in FDisplayedLast and the one shown in
    // FShownLast. If the bars end on a Friday and the margin runs to Wednesday, the picker shows
    // Friday and Wednesday is remembered. Without a series or bars the two are equal.
    if (const TMainChart* series = c->MainChart(); series && series->GetBarCount() > 0)
        FShownLast = std::min(FShownLast, series->GetDate(series->GetBarCount() - 1));
    edtLastDate->setDateTime(DateTimeToQDateTime(FShownLast));
    cbxSwimmingBar->setChecked(c->DisplaySwimmingBar());
    // The periodicity list, finest first; entries the data cannot give go.
    cmbPeriodicity->clear();
    for (const char* item : PeriodicityItems)
        cmbPeriodicity->addItem(Tr(item));
    const int finest = int(c->GetMaxPeriodicity());
    TMainChart* main = c->MainChart();
    // Drops entries from the fine end until the first one is the finest the data gives. For finest
    // = 5 the full list of seven loses "Intraday" (5 < 6) and stops at six (5 < 5 fails). A
    // real-time series, or a chart without one, keeps these entries.
    if (main && !main->RealTime())
        while (cmbPeriodicity->count() > 1 && finest < cmbPeriodicity->count() - 1)
            cmbPeriodicity->removeItem(0);
    // Remembered for ApplyChanges, which needs it to turn the index back into a periodicity.
    FTicksKept = true;
    if (finest < cpIntraday) {
        cmbPeriodicity->removeItem(cmbPeriodicity->count() - 1);
        FTicksKept = false;
    }
    // The value counts from the end of the list, from 0 when "Ticks" is there and from 1 when it
    // is not. Value 5 is "Daily" either way: 7 - 5 - 1 = index 1 in the full list, 5 - 5 - 0 =
    // index 0 in a list of five without "Ticks".
    cmbPeriodicity->setCurrentIndex(cmbPeriodicity->count() - int(c->Periodicity()) - (FTicksKept ? 1 : 0));
    edtInterval->SetValue(c->Interval());
    edtMargin->SetValue(c->Margin());
    edtAxisWidth->SetValue(c->RightAxisWidth());
    const QFont f = c->font();
    // A family that is not in the list is shown as text, so the chart's font stays readable in the
    // dialog.
    const int found = cmbFont->Items().indexOf(f.family());
    if (found >= 0)
        cmbFont->SetItemIndex(found);
    else
        cmbFont->SetText(f.family());
    cmbSize->setCurrentText(QString::number(std::abs(f.pointSize())));
    cmbColor->SetValue(c->FontColor());
    cmbStyle->setCurrentIndex((f.italic() ? 1 : 0) + (f.bold() ? 2 : 0));
    cmbBackground->SetValue(c->Color());
    cmbTimeColor->SetValue(c->XAxisTextColor());
    cmbPriceColor->SetValue(c->YAxisTextColor());
    cmbAxisLines->SetValue(c->AxisLinesColor());
    cbxVLines->setChecked(c->ShowVLines());
    cmbVColor->SetValue(c->VLinesColor());
    cmbVStyle->setCurrentIndex(std::clamp(int(c->VLinesStyle()), 0, 4));
    cbxHLines->setChecked(c->ShowHLines());
    cmbHColor->SetValue(c->HLinesColor());
    cmbHStyle->setCurrentIndex(std::clamp(int(c->HLinesStyle()), 0, 4));
    cbxSessionBreaks->setChecked(c->ShowSessionBreaks());
    cmbSessionColor->SetValue(c->SessionBreaksColor());
    cmbSessionStyle->setCurrentIndex(std::clamp(int(c->SessionBreaksStyle()), 0, 4));
    cmbSessionMode->setCurrentIndex(int(c->SessionBreaksMode()));
    ShowPicture(c->BackFileName());
    rbtCenter->setChecked(c->BackMode() == bmCenter);
    rbtTile->setChecked(c->BackMode() == bmTile);
    cbxShowCaptions->setChecked(c->ViewOptions() & ViewBit(voShowCaptions));
    cbxShowSplitters->setChecked(c->ViewOptions() & ViewBit(voShowSplitters));
    cbxUseColors->setChecked(c->ViewOptions() & ViewBit(voUseColors));
    // Row i shows bit i. Each setCheckState may send itemChanged, which FLoading keeps from
    // marking.
    for (int i = 0; i < lstFields->count(); ++i)
        lstFields->item(i)->setCheckState((c->CaptionFields() >> i) & 1 ? Qt::Checked : Qt::Unchecked);
    FLoading = false;
    SetModified(0);
    UpdateStates();
}

// Writes the marked groups to the chart, then loads the dialog again, so the controls show what
// the chart took over and the bits are cleared. If a setter throws, that reload is skipped and the
// bits stay set, so the next OK or Apply tries the same groups again.
void TfrmWindowProperties::ApplyChanges()
{
    TOrvelChart* c = FChart;
    const uint32_t m = FModified;
    // The chart takes both dates in one call, so a change of either writes the pair.
    if (m & (wmFirstDate | wmLastDate)) {
        // A last date left as shown keeps the margin the chart showed.
        const bool lastKept = edtLastDate->dateTime() == DateTimeToQDateTime(FShownLast);
        c->SetDisplayedDates(QDateTimeToDateTime(edtFirstDate->dateTime()),
                             lastKept ? FDisplayedLast : QDateTimeToDateTime(edtLastDate->dateTime()));
    }
    // The reverse of the index sum in LoadFromTool: index 1 of the full list gives 7 - 1 - 1 = 5,
    // index 0 of five entries without "Ticks" gives 5 - 0 - 0 = 5.
    if (m & wmPeriodicity)
        c->SetPeriodicity(
            TChartPeriodicity(cmbPeriodicity->count() - cmbPeriodicity->currentIndex() - (FTicksKept ? 1 : 0)));
    // Compared with the chart because the box has no bit of its own; a change of the axis line
    // colour alone then does not set it again.
    if (c->DisplaySwimmingBar() != cbxSwimmingBar->isChecked())
        c->SetDisplaySwimmingBar(cbxSwimmingBar->isChecked());
    if (m & wmInterval)
        c->SetInterval(edtInterval->IntValue());
    if (m & wmMargin)
        c->SetMargin(edtMargin->IntValue());
    // One edit serves both axes; loading reads the right one.
    if (m & wmAxisWidth) {
        c->SetRightAxisWidth(edtAxisWidth->IntValue());
        c->SetLeftAxisWidth(edtAxisWidth->IntValue());
    }
    if (m & wmFont) {
        // Starts from the chart's own font, so attributes the dialog does not offer are kept.
        QFont f = c->font();
        if (!cmbFont->Text().isEmpty())
            f.setFamily(cmbFont->Text());
        bool number = false;
        // The size can be typed freely. Text that is no whole number, such as "12.5", or a size of
        // 0 or less leaves the old size in place.
        const int size = cmbSize->currentText().toInt(&number);
        if (number && size > 0)
            f.setPointSize(size);
        f.setItalic(cmbStyle->currentIndex() & 1);
        f.setBold(cmbStyle->currentIndex() & 2);
        c->setFont(f);
        c->SetFontColor(cmbColor->Value());
    }
    if (m & wmBackground)
        c->SetColor(cmbBackground->Value());
    if (m & wmTimeColor)
        c->SetXAxisTextColor(cmbTimeColor->Value());
    if (m & wmPriceColor)
        c->SetYAxisTextColor(cmbPriceColor->Value());
    if (m & wmAxisLines)
        c->SetAxisLinesColor(cmbAxisLines->Value());
    // Check box, colour and style go together, so switching the lines off still stores the colour
    // and style shown.
    if (m & wmVLines) {
        c->SetShowVLines(cbxVLines->isChecked());
        c->SetVLinesColor(cmbVColor->Value());
        c->SetVLinesStyle(TPenStyle(cmbVStyle->currentIndex()));
    }
    if (m & wmHLines) {
        c->SetShowHLines(cbxHLines->isChecked());
        c->SetHLinesColor(cmbHColor->Value());
        c->SetHLinesStyle(TPenStyle(cmbHStyle->currentIndex()));
    }
    if (m & wmSessionBreaks) {
        c->SetShowSessionBreaks(cbxSessionBreaks->isChecked());
        c->SetSessionBreaksMode(TSessionBreaksMode(cmbSessionMode->currentIndex()));
        c->SetSessionBreaksColor(cmbSessionColor->Value());
        c->SetSessionBreaksStyle(TPenStyle(cmbSessionStyle->currentIndex()));
    }
    // The label's "(none)" is turned back into an empty name here, so the display text never
    // reaches the chart.
    if (m & wmBackFile)
        c->SetBackFileName(lblFileName->text() == Tr("(none)") ? QString() : lblFileName->text());
    if (m & wmBackMode)
        c->SetBackMode(rbtTile->isChecked() ? bmTile : bmCenter);
    if (m & wmViewOptions)
        c->SetViewOptions(TChartViewOptions((cbxShowCaptions->isChecked() ? ViewBit(voShowCaptions) : 0) |
                                            (cbxShowSplitters->isChecked() ? ViewBit(voShowSplitters) : 0) |
                                            (cbxUseColors->isChecked() ? ViewBit(voUseColors) : 0)));
    if (m & wmCaptionFields) {
        // Rebuilt from zero, so unchecked rows clear their bits. With rows 0 and 2 checked the
        // result is 1 | 4 = 5, "Symbol" and "Periodicity".
        TCaptionFields fields = 0;
        for (int i = 0; i < lstFields->count(); ++i)
            if (lstFields->item(i)->checkState() == Qt::Checked)
                fields |= TCaptionFields(1u << i);
        c->SetCaptionFields(fields);
    }
    c->Invalidate();
    LoadFromTool();
}

// Runs the dialog for chart, which must not be null, and returns true only after OK went through.
// Cancel returns false but does not take back what Apply has already written.
bool TfrmWindowProperties::Execute(TOrvelChart* chart)
{
    FChart = chart;
    LoadFromTool();
    // An error while applying or storing is handled and the dialog is shown again. The controls
    // are not reloaded before that, so the user's entries are still there to be corrected.
    for (;;) {
        if (exec() != QDialog::Accepted)
            return false;
        try {
            if (IsModified())
                ApplyChanges();
            // Comes after ApplyChanges, as the defaults are taken from the chart and have to
            // include the new settings. They are also written when nothing was changed.
            if (cbxUseAsDefaults->isChecked())
                WriteWindowDefaults(*chart);
            return true;
        } catch (...) {
            HandleException(std::current_exception());
        }
    }
}
