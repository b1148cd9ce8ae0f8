# cmake -DDEST=folder "-DFONTS=a.ttf|b.ttf" -DFALLBACK=c.ttf -P copy_fonts.cmake
string(REPLACE "|" ";" FONTS "${FONTS}")
file(MAKE_DIRECTORY ${DEST})
file(COPY ${FONTS} DESTINATION ${DEST})
configure_file(${FALLBACK} ${DEST}/Tahoma.ttf COPYONLY)
