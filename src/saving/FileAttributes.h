#pragma once

// Copies the extended attributes, POSIX ACLs among them, of the open file `from` onto the open
// file `to`, and removes those `to` has that `from` has not (a new file may have inherited a
// folder's default ACL). 0, or the error number of the call that failed.
int copyAttributes(int from, int to);
