/*
 * Runs DoOpen or DoClose between the Before and After handlers; FActive changes after that call
 * returns, so a DoOpen that throws leaves the component inactive.
 */
#include "localfeed/storage/ActiveComponent.h"

namespace localfeed {

void TCustomActiveComponent::SetActive(bool value)
{
    if (value == FActive)
        return;
    if (value) {
        if (BeforeOpen)
            BeforeOpen(*this);
        DoOpen();
        FActive = true;
        if (AfterOpen)
            AfterOpen(*this);
    } else {
        if (BeforeClose)
            BeforeClose(*this);
        DoClose();
        FActive = false;
        if (AfterClose)
            AfterClose(*this);
    }
}

} // namespace localfeed
