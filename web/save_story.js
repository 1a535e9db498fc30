// The story kept as a file of the player's own: UTF-8 text, made in the
// page and handed to the browser's downloads, with nothing sent anywhere.

export function save_story(text, name = 'kestrawn-story.txt') {
    const url = URL.createObjectURL(new Blob([text], { type: 'text/plain;charset=utf-8' }));
    const link = document.createElement('a');
    link.href = url;
    link.download = name;
    link.hidden = true;
    document.body.append(link);
    link.click();
    link.remove();
    // The download has taken its copy once the click's task is over.
    setTimeout(() => URL.revokeObjectURL(url), 0);
}
