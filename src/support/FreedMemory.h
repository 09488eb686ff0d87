#pragma once

// Gives the free pages of the heap back to the system. The C library keeps
// memory that large transient work (a report over millions of records, on
// threads of its own) freed, so that the process would stay as large as at
// its peak; this returns it. Costs milliseconds: call it after such work,
// not in loops. Does nothing where the C library returns memory itself.
void returnFreedMemory();
