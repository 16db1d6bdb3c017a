#pragma once
// The open/close protocol of a component with an Active state: BeforeOpen,
// DoOpen, Active, AfterOpen; BeforeClose, DoClose, inactive, AfterClose.
#include <functional>

namespace localfeed {

class TCustomActiveComponent {
public:
    using TNotifyEvent = std::function<void(TCustomActiveComponent&)>;

    TCustomActiveComponent() = default;
    virtual ~TCustomActiveComponent() = default;
    TCustomActiveComponent(const TCustomActiveComponent&) = delete;
    TCustomActiveComponent& operator=(const TCustomActiveComponent&) = delete;

    bool Active() const { return FActive; }
    // Setting the current value does nothing.
    void SetActive(bool value);
    void Open() { SetActive(true); }
    void Close() { SetActive(false); }

    TNotifyEvent BeforeOpen, AfterOpen, BeforeClose, AfterClose;

protected:
    virtual void DoOpen() = 0;
    virtual void DoClose() = 0;

private:
    bool FActive = false;
};

} // namespace localfeed
