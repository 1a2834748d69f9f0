/*
 * Holds the process-wide state, created on first use of AppState().
 */
#include "AppState.h"

namespace lab {

AppStateData& AppState() {
    static AppStateData state;
    return state;
}

void resetAppState() { AppState() = AppStateData{}; }

} // namespace lab
