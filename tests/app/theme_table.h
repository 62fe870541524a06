#pragma once
// The seventeen themes as the tests expect them: file name, name in the menu (Chinese source
// text), palette colour (the panel) and border colour.

struct ThemeRow {
  const char *name;  // file name without extension
  const char *source;
  const char *panel;
  const char *border;
};

inline constexpr ThemeRow kThemes[] = {
    {"black", "黑色", "#464646", "#353535"},          {"blackblue", "蓝黑色", "#1b3149", "#0f1f2f"},
    {"blackvideo", "视频黑色", "#44494f", "#32363f"}, {"blue", "蓝色", "#cfddee", "#7f9ab8"},
    {"darkblack", "深黑色", "#1f2026", "#111214"},    {"darkblue", "深蓝色", "#0e1a32", "#132743"},
    {"darkgray", "深灰色", "#ebecf0", "#a9acb5"},     {"flatblack", "扁平黑色", "#2e2f30", "#67696b"},
    {"flatblue", "扁平蓝色", "#eaf7ff", "#c0dcf2"},   {"flatwhite", "扁平白色", "#ffffff", "#b6b6b6"},
    {"gray", "灰色", "#f0f0f0", "#a9a9a9"},           {"lightblack", "浅黑色", "#616f76", "#738393"},
    {"lightblue", "浅蓝色", "#eaf7ff", "#c0dcf2"},    {"lightgray", "浅灰色", "#f0f0f0", "#d4d0c8"},
    {"psblack", "PS黑色", "#444444", "#242424"},      {"purple", "紫色", "#23253e", "#1a1e30"},
    {"silvery", "银色", "#f5f5f5", "#b2b6b9"},
};
