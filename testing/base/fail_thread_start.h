// Makes thread starts fail on demand, as they fail when the system has no
// memory or no threads left to give, so that tests can reach what a server
// does then. Linked only into the tests that use it: it stands in for the
// system's pthread_create in the whole test program.
#pragma once

// The n-th thread start from now fails with EAGAIN (1 means the next one);
// 0 switches failures off. Counts the starts of every thread.
void FailThreadStartAfter(long n);
