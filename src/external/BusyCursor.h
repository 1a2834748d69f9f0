#pragma once

namespace lab {

// The program-wide busy pointer. `BusyCursor` shows it for its lifetime and always restores
// the normal pointer, also when the work in between throws.
class BusyCursor {
public:
    BusyCursor();
    ~BusyCursor();
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;

    // Ends the busy pointer early (idempotent).
    void restore();

    // Whether the program currently shows the busy pointer.
    static bool isBusy();

private:
    bool m_active = false;
};

} // namespace lab
