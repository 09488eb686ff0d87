#pragma once

// Gives the free pages of the heap back to the system. The C library keeps
// memory that large transient work (a report over millions of records, on
// threads of its own) freed, so that the process would stay as large as at
// its peak; this returns it. Costs milliseconds: call it after such work,
// not in loops. Does nothing where the C library returns memory itself.
void returnFreedMemory();

// Has the C library take blocks of a megabyte and more from the system and
// give each back as soon as it is freed. By default it raises that size
// after the first large block is freed, so that a report's large tables,
// once freed, stay in the process and the next step's come on top of
// them. Call it once, at the start of a program.
void returnLargeBlocksAtOnce();
