#pragma once
// The news ticker: the online feed's live headlines as clickable tokens
// ("header (local time)") on a strip; a click opens the item's body. The
// strip is TNewsScrollFrame, shown by the workspace window TNewsScrollForm
// (registered as "TNewsScrollForm"; its workspace state is its 16-byte
// bounds, then its attributes' component stream) and by the desktop ticker
// bar. TNewsScrollAttributes are the strip's colours, font, mode and speed.
#include "core/Font.h"
#include "core/WindowIntf.h"
#include "platform/Colors.h"
#include "platform/DateTime.h"
#include "platform/Guid.h"
#include "platform/Persistent.h"

#include <QHash>
#include <QSet>
#include <QWidget>
#include <algorithm>
#include <functional>
#include <vector>

class TDataFeedContainer;
class TSettingsStore;
class TTokenInfo;
class TXvScrollLabel;
struct TNewsgroupItem;

class TNewsScrollAttributes : public TPersistent {
    Q_OBJECT
public:
    enum TScrollMode { smContinuous, smInterrupted };
    Q_ENUM(TScrollMode)

private:
    Q_PROPERTY(TColor BkgColor MEMBER BkgColor)
    Q_PROPERTY(TColor HeadlineColor MEMBER HeadlineColor)
    Q_PROPERTY(TFont* Font READ GetFont)
    Q_PROPERTY(TScrollMode ScrollMode MEMBER ScrollMode)
    Q_PROPERTY(int ScrollSpeed READ GetScrollSpeed WRITE SetScrollSpeed)

public:
    explicit TNewsScrollAttributes(QObject* parent = nullptr);
    TColor BkgColor = clBlack;
    TColor HeadlineColor = MakeColor(0xFFFFFF);
    TFont Font;
    TScrollMode ScrollMode = smContinuous;
    uint8_t ScrollSpeed = 10; // 0..100

    TFont* GetFont() { return &Font; }
    int GetScrollSpeed() const { return ScrollSpeed; }
    void SetScrollSpeed(int speed) { ScrollSpeed = uint8_t(std::clamp(speed, 0, 100)); }
    void Assign(const TNewsScrollAttributes& source);
    // The label's font, mode (smooth: continuous), speed and colour as the
    // background; the headline colour stays.
    void Assign(const TXvScrollLabel& label);
    // The defaults of new tickers in the chart defaults store ("Use as
    // default"); reading is false, and changes nothing, when none are kept.
    bool ReadDefaults(const TSettingsStore& store);
    void WriteDefaults(TSettingsStore& store) const;
};

class TNewsScrollFrame : public QWidget {
    Q_OBJECT
public:
    explicit TNewsScrollFrame(QWidget* parent = nullptr);
    ~TNewsScrollFrame() override;

    TXvScrollLabel& Label() const { return *XvScrollLabel; }
    TDataFeedContainer& Container() const { return *FContainer; }
    TNewsScrollAttributes& Attributes() { return FAttributes; }

    // Asks for the newsgroups and subscribes to live news.
    void Start();
    void Stop();
    // The properties dialog on the attributes; OK applies its copy.
    void ShowProperties();
    void ApplyAttributes(const TNewsScrollAttributes& attributes);
    // Applies the kept defaults of new tickers, when there are any.
    void ApplyDefaults();
    int GetNewsgroupCharSet(const TGUID& newsgroup) const;
    void ContainerReceiveNews(const std::string& dataFeed, const TGUID& ident, const TGUID& category,
                              TDateTime dateTime, const std::string& header);
    void TokenClick(TTokenInfo* token);

    // The ticker holds at most this many headlines: under a flood the oldest
    // one not yet shown makes room for the newest.
    static constexpr int MaxTokens = 200;
    // A headline shows at most this many characters of its header (then an
    // ellipsis), followed by its time.
    static constexpr int MaxHeadlineChars = 250;

    std::function<void(TNewsScrollFrame* sender)> OnChanged;

    // The frame whose context menu is open, null when none is: the shared
    // news ticker menu's commands act on it where it is not in the active
    // window.
    static TNewsScrollFrame* MenuFrame();

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    QWidget* pnlScrollLabel;
    TXvScrollLabel* XvScrollLabel;
    TDataFeedContainer* FContainer;
    TNewsScrollAttributes FAttributes;
    std::vector<TNewsgroupItem> FNewsgroups;
    // The upper-case idents of the headlines in the ticker, by token, so a
    // repeated headline is found without walking the tokens.
    QHash<const TTokenInfo*, QString> FTokenIdents;
    QSet<QString> FIdents;
};

class TNewsScrollForm : public QWidget, public IWorkspaceWindow {
    Q_OBJECT
public:
    static void Register();

    explicit TNewsScrollForm(QWidget* owner = nullptr);
    ~TNewsScrollForm() override;

    TNewsScrollFrame& Frame() const { return *NewsScrollFrame1; }
    void ShowProperties() { NewsScrollFrame1->ShowProperties(); }

    // ---- IWorkspaceWindow
    void GetWindowClassName(std::string& name) override { name = "TNewsScrollForm"; }
    bool IsModified() override { return FModified; }
    void LoadFromStream(TStream& stream) override;
    void SaveToStream(TStream& stream) override;
    void ClearModified() override { FModified = false; }
    void AfterLoad() override {}

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;

private:
    TNewsScrollFrame* NewsScrollFrame1;
    bool FStarted = false;
    bool FModified = false;
};
