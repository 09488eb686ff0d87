#pragma once

// Shows the hourglass for the whole application while it lives and restores
// the previous cursor when it ends, also when it ends with an exception.
// Nests: each guard restores what it set. Without a GUI application it does
// nothing.
class WaitCursor
{
public:
    WaitCursor();
    ~WaitCursor();
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;

private:
    bool m_set = false;
};
