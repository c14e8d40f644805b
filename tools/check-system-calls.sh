#!/usr/bin/env bash
# Fails when a part of the program calls the system itself instead of through
# the file services' wrappers (wnbbase/systemcalls.cpp, one wrapper per call,
# each keeping its rule: EINTR retried, short writes completed, ...). Only
# the terminal backend (wnbio/terminal*) calls the system directly besides.
#
# It reads the calls from the compiled objects, which the build passes as
# arguments: names such as open, read, write or close are also member
# functions of the program's own classes, and only the object file tells a
# call of the C library from a call of a member. Tests and benchmarks are no
# part of the program and are not checked.
set -u

# The C library's calls on files, folders, descriptors and processes.
calls=(
  open openat creat close read pread write pwrite readv writev preadv pwritev
  lseek fsync fdatasync sync syncfs sync_file_range ftruncate truncate fallocate posix_fallocate
  fcntl flock lockf ioctl dup dup2 dup3 pipe pipe2 isatty
  stat fstat lstat fstatat statx access faccessat
  rename renameat renameat2 link linkat symlink symlinkat unlink unlinkat remove
  readlink readlinkat realpath mkdir mkdirat rmdir chdir fchdir getcwd
  opendir fdopendir readdir readdir_r closedir rewinddir scandir nftw glob
  chmod fchmod fchmodat chown fchown lchown utime utimes utimensat futimens
  mkstemp mkostemp mkdtemp tmpfile fopen fdopen freopen fclose popen pclose system
  posix_spawn posix_spawnp fork vfork execv execve execvp execl execlp waitpid wait
  kill clock_nanosleep nanosleep sleep usleep mmap munmap
)
words=$(IFS='|'; echo "${calls[*]}")
# Also their large-file names (open64, ...) and the checked ones that
# _FORTIFY_SOURCE puts in their place (__open_2, __read_chk, ...).
pattern="^(__)?($words)(64)?(_2|_chk)?$"

# The source of a CMake object: build/wnbio/CMakeFiles/wnbio.dir/window.cpp.o
# is wnbio/window.cpp.
sourceOf() {
  local object=$1 folder
  folder=${object%%/CMakeFiles/*}
  folder=${folder##*/}
  local file=${object##*.dir/}
  echo "$folder/${file%.o}"
}

failed=0
for object in "$@"; do
  source=$(sourceOf "$object")
  case $source in
    wnbbase/systemcalls.cpp | wnbio/terminal*) continue ;;
  esac
  symbols=$(nm -u "$object" | awk '{print $NF}' | grep -E "$pattern")
  for symbol in $symbols; do
    echo "$source calls $symbol itself: system calls go through the wrappers of wnbbase/systemcalls.h" >&2
    failed=1
  done
done
exit $failed
