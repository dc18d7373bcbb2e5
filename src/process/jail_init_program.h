// The jail's init program (built from jail_init.c and carried in the core as
// bytes), held in a sealed memory file so that a jailed child can execute it
// whatever root it has pivoted into, with no file of ours on any disk.
//
// Thread safety: the memory file is made once, on first use, by whichever
// thread gets there first; afterwards the descriptor is only read.
#pragma once

namespace tf {

/// The descriptor of the sealed, close-on-exec memory file holding the init
/// program; -1 when none could be made.
int jail_init_descriptor();

}  // namespace tf
