# The system libraries behind the platform stand-ins, found once for the whole tree.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(OpenGL REQUIRED)
foreach(entry "SDL2 sdl2" "BULLET bullet" "SNDFILE sndfile" "VORBISFILE vorbisfile"
             "VORBIS vorbis" "OGG ogg"
             "MPG123 libmpg123" "OPENMPT libopenmpt" "CURL libcurl" "FREETYPE freetype2"
             "FONTCONFIG fontconfig" "TINYXML tinyxml" "ZLIB zlib" "STB stb")
  separate_arguments(entry)
  list(GET entry 0 prefix)
  list(GET entry 1 module)
  pkg_check_modules(${prefix} REQUIRED IMPORTED_TARGET GLOBAL ${module})
endforeach()
# These two ship no usable pkg-config file.
find_library(SQUISH_LIBRARY squish REQUIRED)
find_library(MCRYPT_LIBRARY mcrypt REQUIRED)
