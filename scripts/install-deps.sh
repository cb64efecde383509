#!/usr/bin/env bash
# Installs the Debian packages the build needs; with --test also what the tests need, the programs
# that check our files among them. Idempotent: when every package is already present it only asks
# dpkg and returns.
set -euo pipefail

with_tests=0
[ "${1:-}" = "--test" ] && with_tests=1

packages=(
  # build (python3 sorts the library files into batches when the build is configured)
  build-essential cmake ninja-build ccache pkg-config python3
  # tests, benchmarks, sanitizers and fuzzing (valgrind: the benchmarks count one part of a run
  # under callgrind)
  libgtest-dev libgmock-dev libbenchmark-dev clang-14 libclang-rt-14-dev lld valgrind
  # libraries
  libicu-dev libssl-dev zlib1g-dev libdeflate-dev libisal-dev nlohmann-json3-dev
  # the desktop shell: X11 clipboard, file dialogs, printing through CUPS
  libx11-dev libxcb1-dev zenity cups-client
  # window, GPU and the GUI toolkit layer (ui/platform)
  libimgui-dev libstb-dev libsdl2-dev libgl-dev libfreetype-dev libharfbuzz-dev libfontconfig-dev libpng-dev libjpeg62-turbo-dev
  fonts-dejavu-core fonts-crosextra-carlito fonts-liberation2
  # Chinese, Japanese and Korean glyphs for the interface in those languages
  fonts-noto-cjk
  # PCRE2: the oracle of the regular-expression engine's differential fuzz target (not linked by the
  # functions library)
  libpcre2-dev
  # the local AI panel's Markdown answers
  libmd4c-dev
  # Mesa's drivers: the window's OpenGL, also in software where there is no GPU
  libgl1-mesa-dri
  # the word lists that spelling checks against (/usr/share/dict)
  wamerican wbritish
)
if [ $with_tests -eq 1 ]; then
  packages+=(
    # programs that open the files we write and make the files we read
    libreoffice-calc-nogui gnumeric python3-openpyxl
    # LibreOffice driven from Python through UNO: its sort, filter and DataPilot calls, for the data and
    # pivot checks and benchmarks
    python3-uno
    # reference statistics (t, F, ANOVA, least squares with and without intercept, moments) that the
    # analysis tools are checked against
    python3-scipy python3-statsmodels
    # page size, text and pixels of the PDFs that LibreOffice prints from our files
    poppler-utils
    # the structural check of the PDFs we write, and the font metrics our width tables are checked against
    qpdf fonts-urw-base35
    # turns the chart tests' SVG drawings into PNGs for a person to look at
    librsvg2-bin
    # the shell's tests: a private X server and cupsd, the clipboard and key presses of a user
    xvfb xauth xclip xdotool cups-daemon
    # the local AI transport's tests run under strace to catch any connect off the loopback address
    strace
    # the window test's probes of the real window (xprop, xwininfo)
    x11-utils
    # the toolkit's GL screenshot test and its CJK fallback font
    fonts-droid-fallback xvfb xauth libgl1-mesa-dri imagemagick
    # the makers of the font and picture fuzz seeds (font subsets; JPEGs of each coding)
    python3-fonttools libjpeg-turbo-progs
    # openpyxl loads the pictures of a workbook only through Pillow
    python3-pil
    # the Solver's peers: linear and integer programs from CPLEX LP files, and nonlinear optima
    glpk-utils coinor-cbc python3-scipy
  )
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "installing: ${missing[*]}"
if [ "$(id -u)" -ne 0 ]; then
  SUDO=sudo
else
  SUDO=
fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -q
$SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
