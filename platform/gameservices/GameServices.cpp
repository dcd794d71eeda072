/*
 * Turns the saved-game and selection statuses and the conflict policy into their enumerator names.
 * The views point at string literals, so they stay valid and own nothing.
 */
#include "platform/gameservices/GameServices.h"

namespace pelmora {

std::string_view ToString(SavedGameStatus status) {
    // Without a default case, compilers that check enum switches can warn when a new enumerator
    // has no name here.
    switch (status) {
        case SavedGameStatus::Success: return "Success";
        case SavedGameStatus::TimeoutError: return "TimeoutError";
        case SavedGameStatus::InternalError: return "InternalError";
        case SavedGameStatus::NotAuthorized: return "NotAuthorized";
        case SavedGameStatus::BadInputError: return "BadInputError";
        case SavedGameStatus::ConflictLost: return "ConflictLost";
    }
    return "Unknown";
}

std::string_view ToString(SelectUIStatus status) {
    switch (status) {
        case SelectUIStatus::Selected: return "Selected";
        case SelectUIStatus::Closed: return "Closed";
        case SelectUIStatus::TimeoutError: return "TimeoutError";
        case SelectUIStatus::InternalError: return "InternalError";
        case SelectUIStatus::NotAuthorized: return "NotAuthorized";
        case SelectUIStatus::BadInputError: return "BadInputError";
    }
    return "Unknown";
}

std::string_view ToString(ConflictPolicy policy) {
    switch (policy) {
        case ConflictPolicy::LongestPlaytime: return "LongestPlaytime";
        case ConflictPolicy::MostRecent: return "MostRecent";
        case ConflictPolicy::KeepExisting: return "KeepExisting";
    }
    // Reached only by a value outside the enumerators, such as one cast from the integer 99.
    return "Unknown";
}

}  // namespace pelmora
