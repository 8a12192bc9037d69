# The issue's data files of a built issue folder (what an install takes).
file(GLOB files ${FROM}/quillmar.dt? ${FROM}/*.DAT)
file(COPY ${files} DESTINATION ${TO})
