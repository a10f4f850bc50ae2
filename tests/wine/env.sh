# Sourced by tests/wine/run and tests/wine/session with the Wine state
# directory of a build tree as $1 (shifted away): the prefix, the scratch
# directory of the tests and the Wine programs.
state=$1
shift
export WINEPREFIX="$state/prefix"
export WINEDEBUG=-all
# No browser or .NET add-ons to install, no windows to show.
export WINEDLLOVERRIDES="mscoree,mshtml="
export DISPLAY=
WINE=${WINE:-/usr/lib/wine/wine}
WINESERVER=${WINESERVER:-/usr/lib/wine/wineserver}
# The tests' scratch directories: drive T: of the prefix, a link in
# dosdevices to the scratch directory (tests/wine/session makes it), so
# every fixture tree lies on a drive letter of its own. No test gives that
# letter another tree (tests/support/scratch_dir.cc).
mkdir -p "$state/scratch"
export SENTRINE_SCRATCH='T:\'
