CREATE TABLE IF NOT EXISTS file (name text COLLATE "C");

INSERT INTO file (name) VALUES ('report.txt');
INSERT INTO file (name) VALUES ('notes.md');
INSERT INTO file (name) VALUES ('data.csv');
INSERT INTO file (name) VALUES ('old.txt.bak');

CREATE VIEW text_file (name) AS
SELECT DISTINCT t1.name
FROM file AS t1
WHERE t1.name ~ ('^(?:' || '[a-z]+[.]txt' || ')$');

SELECT * FROM text_file;
