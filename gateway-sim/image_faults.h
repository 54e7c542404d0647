#pragma once

#include <chrono>

namespace kavrel::sim {

/// How the image work of the local gateway ends. Tests switch it to see how the client copes.
enum class ImageOutcome {
    Completed,          ///< status "completed": the image, charged, answered with 200
    FailedWithOneImage, ///< status "failed": one image but a 502 answer with a detail text
    Interrupted,        ///< status "interrupted": no image and a detail text
    UnknownStatus,      ///< a status no client knows ("unknown")
};

/// Faults scripted by tests. Counters count down by one per affected call.
struct ImageFaults
{
    /// Image submissions answered with `submitStatus` before the gateway looks at them: the work
    /// never starts, as when a proxy in front of the gateway fails.
    int submitFailures = 0;
    int submitStatus = 502;
    /// Whether those failures come after the work was accepted (the work then runs anyway, as when
    /// a proxy gives up on a slow answer).
    bool submitFailsAfterAccepting = false;
    /// Image submissions whose connection is closed without an answer once the work was accepted.
    int droppedSubmissions = 0;
    /// Status polls answered with `pollStatus`.
    int pollFailures = 0;
    int pollStatus = 503;

    ImageOutcome outcome = ImageOutcome::Completed;
    /// How long one image takes. Zero answers at once; otherwise a submission carrying a request
    /// id is answered 202 right away and one without is held until the image is ready.
    std::chrono::milliseconds workTime{0};
    /// Whether the capabilities tell clients to record and recover their requests.
    bool requestRecovery = true;

    /// True (and one less to go) when a counter still has calls to affect.
    static bool take(int &counter)
    {
        if (counter <= 0)
            return false;
        --counter;
        return true;
    }
};

} // namespace kavrel::sim
