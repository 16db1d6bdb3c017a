/*
 * Builds the about box in its constructor and fills in the user information in two steps. The text
 * stored in the environment is shown first, so the field has content before the feed answers or
 * when there is no feed. A request then goes out through the form's own data feed container, whose
 * callback leads to UserInfoArrived, which replaces the shown text and stores it for the next
 * opening. The container is made after the widgets because its callback writes to one of them.
 */
#include "app/AboutForm.h"

#include "base/XvVersionInfo.h"
#include "core/contract/DataFeedIntf.h"
#include "core/host/DataFeedContainer.h"
#include "platform/Guid.h"
#include "platform/SettingsStore.h"

#include <QApplication>
#include <QFrame>
#include <QGridLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace {

// Serves as the key for both reading and writing; the two must agree or the stored text would not
// be found at the next opening.
const char* const SUserInfo = "User Info";

const char* const LegalNotice =
    "Warning: this computer program is protected by copyright law and international treaties. Unauthorized "
    "reproduction or distribution of this program, or any portion of it, may result in severe civil and criminal "
    "penalties, and will be prosecuted to the maximum extent possible under the law.";

const char* const DistributorLines = "Orvel\n"
                                     "Market data, technical analysis and trading\n"
                                     "Distributed by Orvel and its partners";

// The program's picture: a chart of rising bars over a dark field.
QPixmap AboutPicture(const QSize& size)
{
    QPixmap picture(size);
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, size.height());
    sky.setColorAt(0, QColor(0x20, 0x30, 0x4a));
    sky.setColorAt(1, QColor(0x3b, 0x6e, 0xb4));
    p.fillRect(picture.rect(), sky);
    const int n = 9;
    // One step more than there are bars leaves a margin at the sides. At a width of 150 the step
    // is 15: the first bar runs from 9 to 18, the last from 129 to 138.
    const double step = size.width() / double(n + 1);
    for (int i = 0; i < n; ++i) {
        // Each bar is 6% of the height taller than the one before, but bars 1, 4 and 7 lose 8% and
        // so dip below their left neighbour; these get the red colour. At a height of 190, bar 0
        // is 38 high, bar 1 is 34.2 and bar 8 is 129.2. The feet stand 8 pixels above the lower
        // edge.
        const double h = size.height() * (0.2 + 0.06 * i + (i % 3 == 1 ? -0.08 : 0));
        const QRectF bar(step * (i + 0.6), size.height() - h - 8, step * 0.6, h);
        p.fillRect(bar, i % 3 == 1 ? QColor(0xe0, 0x6a, 0x5a) : QColor(0x7f, 0xd6, 0x8e));
    }
    return picture;
}

} // namespace

TAboutForm::TAboutForm(QWidget* owner, TSettingsStore& environment, IDataFeed* online)
    : QDialog(owner), FEnvironment(environment), Image1(new QLabel(this)), lblVers(new QLabel(this)),
      lblProductName(new QLabel(this)), memLicensed(new QPlainTextEdit(this)), Memo1(new QPlainTextEdit(this))
{
    setObjectName("AboutForm");
    const QString title = QApplication::applicationName();
    setWindowTitle(QString("About %1").arg(title));
    auto* picture = new QFrame(this);
    picture->setFrameStyle(QFrame::Box | QFrame::Plain);
    auto* pictureLayout = new QVBoxLayout(picture);
    pictureLayout->setContentsMargins(1, 1, 1, 1);
    Image1->setObjectName("Image1");
    Image1->setPixmap(AboutPicture(QSize(150, 190)));
    pictureLayout->addWidget(Image1);

    lblProductName->setObjectName("lblProductName");
    lblProductName->setText(title);
    QFont big = lblProductName->font();
    big.setPointSize(big.pointSize() + 6);
    big.setBold(true);
    lblProductName->setFont(big);
    lblVers->setObjectName("lblVers");
    lblVers->setText(QString::fromStdString(TXvVersionInfo().FileVersion()));
    auto* legal = new QLabel(LegalNotice, this);
    legal->setWordWrap(true);
    legal->setObjectName("lblLegal");
    memLicensed->setObjectName("memLicensed");
    memLicensed->setReadOnly(true);
    memLicensed->setPlainText(QString::fromStdString(environment.ReadString(SUserInfo)));
    Memo1->setObjectName("Memo1");
    Memo1->setReadOnly(true);
    Memo1->setPlainText(DistributorLines);
    for (QPlainTextEdit* memo : {memLicensed, Memo1})
        memo->setFixedHeight(64);
    auto* ok = new QPushButton("OK", this);
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);

    auto* text = new QGridLayout;
    text->addWidget(lblProductName, 0, 0, 1, 2);
    text->addWidget(new QLabel("Version:", this), 1, 0);
    text->addWidget(lblVers, 1, 1);
    text->setColumnStretch(1, 1);
    text->addWidget(new QLabel("Licensed to:", this), 2, 0, 1, 2);
    text->addWidget(memLicensed, 3, 0, 1, 2);
    text->addWidget(Memo1, 4, 0, 1, 2);
    text->addWidget(legal, 5, 0, 1, 2);
    auto* top = new QHBoxLayout;
    top->addWidget(picture, 0, Qt::AlignTop);
    top->addLayout(text, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(ok, 0, Qt::AlignRight);
    setFixedSize(520, 360);
    // Needs the final size, so it follows setFixedSize. On a 1920 by 1080 screen at the origin the
    // centres are (959, 539) and (259, 179), which puts the corner at (700, 360).
    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->geometry().center() - rect().center());

    Container = std::make_unique<TDataFeedContainer>();
    Container->setObjectName("Container");
    // Capturing this is sound because Container is a member and is destroyed before the base class
    // deletes the child widgets the callback writes to.
    Container->OnReceiveUserInfo = [this](TDataFeedContainer*, const std::string&, const std::string& info) {
        UserInfoArrived(info);
    };
    // Without a feed nothing is asked and the stored text stays in view.
    if (online)
        Container->RequestUserInfo(GUIDToString(online->GetIdent()));
}

// Defined here, where TDataFeedContainer is a complete type; the header merely declares it, and
// unique_ptr could not delete it there.
TAboutForm::~TAboutForm() = default;

void TAboutForm::UserInfoArrived(const std::string& text)
{
    memLicensed->setPlainText(QString::fromStdString(text));
    // Stores the text as the field gives it back, so the next opening shows the same. An empty
    // answer also overwrites the stored text.
    FEnvironment.WriteString(SUserInfo, memLicensed->toPlainText().toStdString());
    FEnvironment.Save();
}
