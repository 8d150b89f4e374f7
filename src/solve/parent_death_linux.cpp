#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include "solve/parent_death.hpp"

namespace talvorin {

void die_with_parent(long parent_id) {
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  // A parent that ended before the call above sends no signal: the child
  // then has another parent already.
  if (getppid() != static_cast<pid_t>(parent_id)) _exit(1);
}

}  // namespace talvorin
