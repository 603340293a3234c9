# Resources of the editing library, placed in the bundle's resource folder
# (Platform/Bundle) of the build tree and installed with it:
#   Gestures/         the ready-made touch gestures copied into a new user's
#                     gesture folder
#   ClickAnimations/  the click-animation pictures, "<identifier>.png"
#   Silence/          the silent movie that fills the sound of stretches with no audio
#   Sounds/           the short sounds played by the editing library (the countdown beep)
#   Images/           the control panel's sound icons, the selection handles'
#                     pictures (handle, handle_flat, each also "@2x"), the
#                     rotation ring (rotation_handle) and the timeline's still
#                     thumbnails of shapes and pan and zoom (line, arrow,
#                     rectangle, oval, text, pan_and_zoom), and the editing
#                     window's tool icons ("icon_*.png", each also "_active";
#                     drawn by make-tool-icons.py)
#   TransitionPreviews/ each transition kind's still "<name>.png" and one-second
#                     preview "<name>.mov" (made by the preview tool,
#                     vortiq-kelvane-transition-previews, from the kinds' renderers)
#   Shaders/          the scene items' GLSL sources, placed at the top of the
#                     resource folder, where the scene utilities read them
if(NOT DEFINED VK_BUNDLE_RESOURCE_FOLDER)
  set(VK_BUNDLE_RESOURCE_FOLDER "share/vortiq-kelvane")
endif()
foreach(vk_editing_resource_dir IN ITEMS Gestures ClickAnimations Silence Sounds Images TransitionPreviews)
  file(GLOB vk_editing_resources CONFIGURE_DEPENDS
    "${CMAKE_CURRENT_LIST_DIR}/${vk_editing_resource_dir}/*")
  foreach(vk_editing_resource IN LISTS vk_editing_resources)
    get_filename_component(vk_editing_resource_name "${vk_editing_resource}" NAME)
    configure_file("${vk_editing_resource}"
      "${CMAKE_BINARY_DIR}/${VK_BUNDLE_RESOURCE_FOLDER}/${vk_editing_resource_dir}/${vk_editing_resource_name}"
      COPYONLY)
  endforeach()
  install(DIRECTORY "${CMAKE_CURRENT_LIST_DIR}/${vk_editing_resource_dir}"
    DESTINATION "${VK_BUNDLE_RESOURCE_FOLDER}")
endforeach()
file(GLOB vk_editing_shaders CONFIGURE_DEPENDS "${CMAKE_CURRENT_LIST_DIR}/Shaders/*")
foreach(vk_editing_shader IN LISTS vk_editing_shaders)
  get_filename_component(vk_editing_shader_name "${vk_editing_shader}" NAME)
  configure_file("${vk_editing_shader}" "${CMAKE_BINARY_DIR}/${VK_BUNDLE_RESOURCE_FOLDER}/${vk_editing_shader_name}"
    COPYONLY)
endforeach()
install(FILES ${vk_editing_shaders} DESTINATION "${VK_BUNDLE_RESOURCE_FOLDER}")
