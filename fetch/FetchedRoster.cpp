#include "FetchedRoster.h"

#include "LoadError.h"
#include "LoadRoster.h"

#include <string_view>

namespace fetch {

roster::Recording recordFetch(roster::Document& document, const FetchResult& fetched, std::string name)
{
    roster::Recording recording(std::move(name));
    if (fetched.outcome == FetchResult::Outcome::Failed) {
        const roster::LoadFailure kind =
            fetched.failure == FetchFailure::TooLarge ? roster::LoadFailure::TooLarge : roster::LoadFailure::CannotOpen;
        roster::FailLoad(recording, roster::LoadError(fetched.cause.toStdString(), kind));
        return recording;
    }
    roster::LoadRoster(recording, document, std::string_view(fetched.body.constData(), fetched.body.size()));
    recording.shrinkToFit();
    const QDateTime age = fetched.age();
    if (age.isValid())
        recording.setModified(roster::Recording::Time(std::chrono::milliseconds(age.toMSecsSinceEpoch())));
    return recording;
}

} // namespace fetch
