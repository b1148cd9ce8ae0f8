# cmake -DDEST=folder "-DFONTS=a.ttf|b.ttf" -DFALLBACK=c.ttf -DDEJAVU_LICENCE=file
#       -DLIBERATION_LICENCE=file -P copy_fonts.cmake
string(REPLACE "|" ";" FONTS "${FONTS}")
file(MAKE_DIRECTORY ${DEST})
file(COPY ${FONTS} DESTINATION ${DEST})
configure_file(${FALLBACK} ${DEST}/Tahoma.ttf COPYONLY)
configure_file(${DEJAVU_LICENCE} ${DEST}/LICENSE-DejaVu.txt COPYONLY)
configure_file(${LIBERATION_LICENCE} ${DEST}/LICENSE-Liberation.txt COPYONLY)
