# Cross build for 64-bit Windows with mingw-w64 (the posix thread model, for std::thread and
# friends), from a Debian host. Libraries built for the target go under CMAKE_PREFIX_PATH.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(TAMBLOR_MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${TAMBLOR_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TAMBLOR_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${TAMBLOR_MINGW_TRIPLET}-windres)

# Headers and libraries of the target only; programs of the host.
set(CMAKE_FIND_ROOT_PATH /usr/${TAMBLOR_MINGW_TRIPLET})
# Libraries cross-built into the build folder (libxml2, libdeflate, GoogleTest) live under their
# own prefix. pkg-config (for libdeflate) reads the target's package files only: the host's
# would hand the host's libraries to the link.
set(ENV{PKG_CONFIG_LIBDIR} /usr/${TAMBLOR_MINGW_TRIPLET}/lib/pkgconfig)
set(ENV{PKG_CONFIG_PATH} "")
if(TAMBLOR_WINDOWS_DEPS)
  list(APPEND CMAKE_FIND_ROOT_PATH ${TAMBLOR_WINDOWS_DEPS})
  set(ENV{PKG_CONFIG_LIBDIR} "${TAMBLOR_WINDOWS_DEPS}/lib/pkgconfig:$ENV{PKG_CONFIG_LIBDIR}")
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# A libxml2 built here installs its own package file, which knows it is static
# (LIBXML_STATIC); the host's pkg-config file would not.
set(CMAKE_FIND_PACKAGE_PREFER_CONFIG ON)
# zlib ships both an import library and a static one; the static one keeps zlib1.dll away.
set(ZLIB_USE_STATIC_LIBS ON)

# One self-contained .exe: the C and C++ runtimes linked in, only system DLLs imported.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# Test programs run under wine.
set(CMAKE_CROSSCOMPILING_EMULATOR wine)
