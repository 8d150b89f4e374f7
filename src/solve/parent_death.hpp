#pragma once

namespace talvorin {

// Called in a child process just after it starts: from then on the system
// kills it (SIGKILL) when the process that started it, `parent_id`, ends,
// even by SIGKILL; a parent that has already ended ends it at once. Does
// nothing where the system offers no such signal.
void die_with_parent(long parent_id);

}  // namespace talvorin
