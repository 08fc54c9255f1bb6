/*
 * Turns the outcome of a fetch into a roster load. A failed fetch never gets as far as loadBytes:
 * its cause, kind and details go into a failed load. Any other outcome has its body read from
 * memory, and the load is then stamped with the fetch's age.
 */
#include "FetchedRoster.h"

#include "LoadError.h"
#include "RosterReader.h"

#include <string_view>

namespace fetch {

namespace {

roster::LoadFailure kindOf(FetchFailure failure)
{
    using roster::LoadFailure;
    switch (failure) {
    case FetchFailure::NoSuchHost:
        return LoadFailure::NoSuchHost;
    case FetchFailure::Refused:
        return LoadFailure::Refused;
    case FetchFailure::Tls:
        return LoadFailure::Tls;
    case FetchFailure::Status:
        return LoadFailure::HttpStatus;
    case FetchFailure::Redirect:
        return LoadFailure::Redirect;
    case FetchFailure::TooLarge:
        return LoadFailure::TooLarge;
    case FetchFailure::TimedOut:
        return LoadFailure::TimedOut;
    // None shares the general answer, so a failed fetch that names no kind still loads as
    // FetchFailed.
    case FetchFailure::None:
    case FetchFailure::Other:
        break;
    }
    return LoadFailure::FetchFailed;
}

} // namespace

roster::LoadResult loadFetched(const FetchResult& fetched)
{
    if (fetched.outcome == FetchResult::Outcome::Failed) {
        roster::FailureDetail detail;
        // fetched.status can be set for other failures too: a 200 whose body ended early fails as
        // Other, and its 200 is not passed on.
        if (fetched.failure == FetchFailure::Status)
            detail.httpStatus = fetched.status;
        detail.waited = fetched.waited;
        return roster::RosterReader::failed(roster::LoadError(fetched.cause.toStdString(), kindOf(fetched.failure), detail));
    }
    roster::LoadResult load =
        roster::RosterReader().loadBytes(std::string_view(fetched.body.constData(), fetched.body.size()));
    const QDateTime age = fetched.age();
    if (age.isValid())
        load.setModified(roster::LoadResult::Time(std::chrono::milliseconds(age.toMSecsSinceEpoch())));
    return load;
}

} // namespace fetch
