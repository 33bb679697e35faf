// The directory a run starts in (-C DIR): changed once, before the run's
// host is made, so that the configuration, relative names and the current
// drive are found there as if the program had been started in it.
#ifndef BRINMOSS_HOST_WORKING_DIRECTORY_H_
#define BRINMOSS_HOST_WORKING_DIRECTORY_H_

namespace brinmoss {

// Makes `directory` (a host path, in the bytes the program's arguments
// come in) the process's working directory. Returns nullptr when it is
// done, else the system's words for why not, in storage of its own: it
// asks for no memory.
const char* changeWorkingDirectory(const char* directory);

}  // namespace brinmoss

#endif  // BRINMOSS_HOST_WORKING_DIRECTORY_H_
