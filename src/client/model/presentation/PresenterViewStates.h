#pragma once
// The presenter's views, as the texts setPresenterViewState takes.

#include <QLatin1String>

class PresenterViewStates {
public:
    PresenterViewStates() = delete;

    static constexpr QLatin1String DEFAULT_VIEW{"presenter default view"};
    static constexpr QLatin1String SHARING_VIEW{"presenter sharing view"};
    static constexpr QLatin1String SHARING_IN_PROGRESS{"presenter sharing in progress"};
};
