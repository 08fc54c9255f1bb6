#include "FetchedRoster.h"

#include "LoadError.h"
#include "RosterReader.h"

#include <string_view>

namespace fetch {

roster::LoadResult loadFetched(const FetchResult& fetched)
{
    if (fetched.outcome == FetchResult::Outcome::Failed) {
        const roster::LoadFailure kind =
            fetched.failure == FetchFailure::TooLarge ? roster::LoadFailure::TooLarge : roster::LoadFailure::CannotOpen;
        return roster::RosterReader::failed(roster::LoadError(fetched.cause.toStdString(), kind));
    }
    roster::LoadResult load =
        roster::RosterReader().loadBytes(std::string_view(fetched.body.constData(), fetched.body.size()));
    const QDateTime age = fetched.age();
    if (age.isValid())
        load.setModified(roster::LoadResult::Time(std::chrono::milliseconds(age.toMSecsSinceEpoch())));
    return load;
}

} // namespace fetch
