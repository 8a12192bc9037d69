# Writes the site's service worker (quillmar-sw.js) from its template with
# the list of the site's files and a version made of their hashes, so that
# every build whose files differ is a new worker:
#   cmake -DSITE=DIR -DTEMPLATE=FILE -P make_service_worker.cmake
file(GLOB_RECURSE names RELATIVE ${SITE} ${SITE}/*)
list(REMOVE_ITEM names quillmar-sw.js)
list(SORT names)
set(QM_SITE_FILES "'./'")
set(hashes "")
foreach(name ${names})
  file(SHA256 ${SITE}/${name} hash)
  string(APPEND hashes "${name} ${hash}\n")
  string(APPEND QM_SITE_FILES ", '${name}'")
endforeach()
string(SHA256 version "${hashes}")
string(SUBSTRING ${version} 0 16 QM_SITE_VERSION)
configure_file(${TEMPLATE} ${SITE}/quillmar-sw.js @ONLY)
